// `corvik prune`: the thumbnails no scheme of the scheme file shows any more, removed.
#pragma once

#include <vector>

#include "app/command_line.h"
#include "data/records.h"

namespace cli {

// For each picture folder the schemes name, removes from its thumbnail store the sizes no
// scheme over that folder takes and the thumbnails of pictures gone, one line for each store
// that had any ("pics/CRVTHUMB: 2 boxes, 312 thumbnails, 41 MB removed"); with `dryRun` says
// the same and removes nothing. Returns the exit status: 1 when a store could not be pruned
// (named on standard error).
int pruneStores(const std::vector<SchemeRecord>& schemes, bool dryRun);

// `corvik prune [--dry-run]` on the scheme file of the folder worked in.
int pruneCommand(const Invocation& invocation);

}  // namespace cli
