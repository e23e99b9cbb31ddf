// The commands that the menu runs.
#pragma once
#include "disk/disk_commands.h"
#include "report/report_commands.h"
