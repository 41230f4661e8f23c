// Directory listing on disk.
#pragma once

// Lists the folder: with a wildcard filter, regular files whose full path
// matches it; else with no extension, regular files; with the extension "/",
// folders; otherwise regular files with that extension (a '.' is added in
// front when missing; case matters). Names are relative to the folder, sorted,
// each a zone copy; at most 4095. Returns null (count 0) when nothing matched.
char **Sys_ListFiles(const char *directory, const char *extension, const char *filter,
                     int *numfiles, int recursive);
// Frees every name and the list; null does nothing.
void Sys_FreeFileList(char **list);

// Sort order of listings: bytes as signed 8-bit values, compared up to the
// shorter name's length (a shorter name that prefixes a longer one sorts first).
int Sys_CompareFileNames(const char *a, const char *b);
