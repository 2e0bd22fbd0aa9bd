// EchoMail collection: the node's waiting echomail file becomes the next free
// bundle in the node's directory and is added to its transfer list.
#pragma once

#include "run/user_file.h"

void CollectEchoMail(UserFile record);
