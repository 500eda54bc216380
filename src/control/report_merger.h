// Reports of monkey batches run apart (the parts of one batch on several machines, --shard)
// merged into one grouped report: a fault found on two machines is one group, its count the
// sum, its first seed the smallest, and its screen and scripts those of that first seed.
//
// Operations: MergeBatchReports, RunReportMerge.
#pragma once
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/fault_signature.h"

// Merges the reports read from `folders` into `merged`; the group files named by the merged
// report are copied into `out` (whose report.json and index.html are then written). False
// with the reason when a report cannot be read, when the reports were made with another ROM,
// RAM size, number of actions or application, or when a seed was run in two of them.
bool MergeBatchReports(const std::vector<std::string>& folders, const std::string& out, BatchReport* merged,
                       std::string* error);

// --merge-reports DIR... --report OUT; returns the process status.
int RunReportMerge(const CommandLine& cl);
