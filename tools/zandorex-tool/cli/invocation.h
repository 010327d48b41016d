// One run of a command as dispatch hands it over: the parsed command line and what the command's
// needs asked for, already provided.
#pragma once
#include <functional>
#include <string>

#include "command_line.h"
#include "command_row.h"

namespace zx::tool {

struct Invocation {
  const CommandRow& command;
  CommandLine line;
  // kNeedsStore: --store DIR or the user's store, ending with a separator; "" only for a command
  // that may lack one (kMayLackStore), on a Windows user without an application-data folder.
  std::string store;
  // kNeedsStoreLock: the store's .lock is held from before the command runs when the store exists.
  // A command that has to create a missing store does so here, which takes the lock with it.
  std::function<bool(std::string& error)> createStore;
  // Where a failing command leaves the stable code of why (a kReason* or a VerdictReason), for its
  // JSON report; a command that writes its own report puts it there itself.
  std::string* reason = nullptr;
};

}  // namespace zx::tool
