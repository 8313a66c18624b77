// The rename pipeline after the listing: plan (pair each listed file with its new name and
// predict what moving it will do: rename_plan.h), run (journal first, then each move inside
// the folder handle the listing holds, in list order, never replacing another file:
// rename_run.h over move_run.h) and report (every failure in one message: rename_report.h).
// An undo is the same plan and run over a journal's moves taken back (undo.h).
#pragma once

#include "core/files/move_run.h"
#include "core/files/rename_plan.h"
#include "core/files/rename_report.h"
#include "core/files/rename_run.h"
