// The job: what became of each file the list offered, told at the end.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace app {

void noteSkipped(pc::FileKind kind);
// Files never offered because the user stopped the review.
void noteLeftAlone(uint32_t count);
// Around each run of q.exe on a file: before, a new report file and the
// file's bytes fingerprinted; after, q.exe's report, or the bytes compared.
void beforeEditor(const char* name);
void afterEditor(const char* name);
void removeEditorFiles();
// The summary's lines for standard error; none after a run that changed
// and refused nothing, none from tvseek.
void reportSummary();
void resetJob();

}  // namespace app
