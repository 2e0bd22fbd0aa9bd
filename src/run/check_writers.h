// What --check says of the user a run works as: a start as root, and who
// else can write the outbound directory and the node directories.
#pragma once

#include "run/check_report.h"
#include "run/working_user.h"

// Settles whom a run would work as (into report->RunsAs), with KVO.Cfg's
// outbound prefix, as a run settles it.
void ChooseRunsAs(const char* outboundPrefix, WorkingUser* working, CheckReport* report);

// Where KVO is started as root, a "started as" line and a PROBLEM line under
// it: whom a run switches to, or that it works as root, or that it does no
// work and why.
void CheckStartedAsRoot(const WorkingUser& working, CheckReport* report);

// Under a directory's line: who else than the user a run works as and its
// group can write the directory or a directory on its way to it. A PROBLEM
// where that user is root, who would follow what they put there; a warning,
// not counted, otherwise.
void CheckOtherWriters(const char* directory, CheckReport* report);
