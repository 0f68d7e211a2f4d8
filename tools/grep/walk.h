// The parallel walk over the files that the specs name: folders are listed and
// their files handed on in batches to the workers, each searching one file at a
// time (file_search.h) into its listing (listing.h).
#pragma once
#include <string>
#include <vector>

#include "tools/grep/listing.h"

namespace grep {

struct SearchRequest {
    std::string text;
    bool wholeWord = false;
    bool ignoreCase = false;
    bool subdirectories = false;
    std::vector<std::string> specs;
    unsigned threads = 1;  // at most; fewer when there is less work or memory
    std::string progressPath;  // "": no live count (progress.h)
};

struct SearchOutcome {
    NameList matches;                   // names as reached from here, sorted, each once
    std::vector<std::string> problems;  // one line each, without the line end, sorted
    bool outOfMemory = false;           // not even one worker could run: the list is incomplete
};

SearchOutcome runSearch(const SearchRequest& request);

}  // namespace grep
