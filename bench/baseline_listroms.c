/*
 * Lists the names in a folder that match any of a set of shell masks case-insensitively, then
 * sorts them case-insensitively. It changes the process's current folder to the one listed and
 * reads it in a single readdir pass.
 */
#define _GNU_SOURCE
#include "bench/baseline_listroms.h"

#include <dirent.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int CompareNames(const void* a, const void* b) {
    return strcasecmp(*(char* const*)a, *(char* const*)b);
}

/* Trusts d_type when the filesystem fills it in, and falls back to stat for unknown entries and
   symlinks. The bare name works because of the earlier chdir. */
static int IsFolder(const struct dirent* e) {
    struct stat st;
    if (e->d_type == DT_DIR)
        return 1;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
        return 0;
    return stat(e->d_name, &st) == 0 && S_ISDIR(st.st_mode);
}

long BaselineListRoms(const char* folder, const char* const* masks, size_t maskCount, char*** names) {
    size_t count = 0, capacity = 256;
    char** out = malloc(capacity * sizeof *out);
    *names = NULL;
    if (!out)
        return -1;
    if (chdir(folder) != 0) {
        free(out);
        return -1;
    }
    /* If the folder cannot be opened, the result is an empty list with count 0, but the process
       stays in folder. */
    DIR* dir = opendir(".");
    if (dir) {
        struct dirent* e;
        while ((e = readdir(dir)) != NULL) {
            for (size_t m = 0; m < maskCount; ++m) {
                /* Tested once per mask, so a name that matches two masks is added twice. */
                if (fnmatch(masks[m], e->d_name, FNM_CASEFOLD) != 0 || IsFolder(e))
                    continue;
                /* Capacity doubles from 256, so 100000 names need nine growths. */
                if (count == capacity) {
                    capacity *= 2;
                    char** grown = realloc(out, capacity * sizeof *out);
                    if (!grown)
                        break;
                    out = grown;
                }
                out[count++] = strdup(e->d_name);
            }
        }
        closedir(dir);
    }
    qsort(out, count, sizeof *out, CompareNames);
    *names = out;
    return (long)count;
}

void BaselineFree(char** names, long count) {
    for (long i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}
