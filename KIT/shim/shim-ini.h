#pragma once

// Private-profile ini files: plain text read once into a cached context and
// rewritten whole after every change, as KIT_SaveFileWhole saves (filesave.h).
// Only regular files are read, and at most 64 MiB of them.
//
// A file name containing '/' is used as it stands; a null or empty name is
// the default file (set through SHIM_ExtendedAPI("INIFILE"), else
// $HOME/.libShim.ini); any other name is placed beside the default file.

#include "shim-types.h"

int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                            int size, const char* file);
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
// 1 when the file holds the change, 0 when it could not be written (or the
// arguments name nothing a file can hold).
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* file);
int GetPrivateProfileSection(const char* section, char* buf, int size, const char* file);
int WritePrivateProfileSection(const char* section, const char* data, const char* file);
int GetPrivateProfileStruct(const char* section, const char* key, void* buf, int size,
                            const char* file);
int WritePrivateProfileStruct(const char* section, const char* key, const void* data, int size,
                              const char* file);

// Why the file fell short the last time these calls read or wrote it: it
// exists but could not be read whole (then it is never rewritten), or the
// last write failed. Copies the reason into buf (cut to size) and returns 1;
// 0 when the file was read whole and the last write, if any, succeeded.
int SHIM_GetIniFileError(const char* file, char* buf, int size);

// 1 when the file was last read without its lock, because another program
// kept a lock on it for longer than the reading waits (about two seconds);
// 0 otherwise. A write waits as long, then fails with that reason.
int SHIM_IniFileReadUnlocked(const char* file);

// One key of SHIM_WritePrivateProfileEntries: a null value removes the key.
struct SHIM_IniEntry {
  const char* section;
  const char* key;
  const char* value;
};
// Stores several keys with one rewrite of the file (none when the file
// holds them all already). 1 when the file holds them all; 0 when it could
// not be written, or when an entry names nothing a file can hold (then
// nothing is stored).
int SHIM_WritePrivateProfileEntries(const SHIM_IniEntry* entries, int count, const char* file);

// Removes the temporary files that rewrites of this file left beside it
// when their process was killed midway (KIT_RemoveStaleSaveFiles), and the
// one older versions left (".NAME.new"), unless a writer is at work on it.
// The number removed.
int SHIM_RemoveStaleIniTemporary(const char* file);
