#pragma once
// Names of the files the programs write into their working folders (stills, recordings): built
// from a folder, the fixed-name option of the settings and the local time ("yymmdd_hhnnss"). A
// stamped name that is already taken gets a numbered suffix before its extension
// ("Main_250301_101500_1.JPG"), so two files of one second never replace each other; the fixed
// name is overwritten as the settings ask, unless another recording is writing it now.
#include <string>

// The fixed file name of the settings reduced to a plain name: its last path component, or empty
// when nothing usable is left ("", ".", ".."), so it never leaves its folder.
std::string FixedFileNamePart(const std::string& value);
// The first "<stem>_<n><ext>" (n from 1) that names no file and is not busy.
std::string FreeSuffixedName(const std::string& path, const std::string& busy = {});
// folder + (the fixed name, or prefix + stamp) + ext. busy: a file another recording is writing
// now, never chosen.
std::string MakeWorkFileName(const std::string& folder, const std::string& prefix, const std::string& ext,
                             const std::string& busy = {});
