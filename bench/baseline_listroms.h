#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The plainest C way to rebuild the games list: enter the folder, one
   directory scan matching every name against each mask with fnmatch, then
   qsort by strcasecmp. Returns the
   number of names (or -1 when the folder cannot be entered); *names is an
   array of malloc'd strings to release with BaselineFree. */
long BaselineListRoms(const char* folder, const char* const* masks, size_t maskCount, char*** names);
void BaselineFree(char** names, long count);

#ifdef __cplusplus
}
#endif
