// The parallel search over the files that the specs name.
#pragma once
#include <string>
#include <vector>

namespace tvgrep {

struct SearchRequest {
  std::string text;
  bool wholeWord = false;
  bool ignoreCase = false;
  bool subdirectories = false;
  std::vector<std::string> specs;
  unsigned threads = 1;
};

struct SearchOutcome {
  std::vector<std::string> matches;  // names as reached from here, sorted, each once
  std::vector<std::string> problems;  // one line each, without the line end, sorted
};

SearchOutcome runSearch(const SearchRequest& request);

}  // namespace tvgrep
