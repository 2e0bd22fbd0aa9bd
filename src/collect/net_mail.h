// NetMail collection: the node's waiting netmail file becomes a packet of
// eight random digits and ".PKT" in the node's directory and is added to its
// transfer list.
#pragma once

#include "node/user_file.h"

void CollectNetMail(const UserFile& record);
