#pragma once
// Names of the files the main window writes: stills of the camera and the player, camera and
// desktop recordings, and the picture kept before straightening. A name is built when needed from
// the folders and the fixed-name option of the settings and the local time ("yymmdd_hhnnss").
// Without the fixed-name option a name that is already taken gets a numbered suffix before its
// extension ("Main_250301_101500_1.JPG"), so two files of one second never replace each other.
#include <string>

#include "foundation/work_file_names.h"   // FixedFileNamePart

// Camera and second-camera stills: "<capture folder>/Main_<stamp>.JPG".
std::string MakeCaptureFileName();
// Player frames: "<capture folder>/movie_<stamp>.JPG".
std::string MakePlayerCaptureFileName();
// Camera recordings: "<recording folder>/Main_<stamp>.mp4". busy: a file another recording is
// writing now; the fixed name then gets a suffix instead of meeting it.
std::string MakeRecordFileName(const std::string& busy = {});
// Desktop recordings: "<recording folder>/Scr_<stamp>.mp4"; busy as above.
std::string MakeScreenRecordFileName(const std::string& busy = {});
// The picture before straightening: "<temp folder>/temp.JPG" (always that name).
std::string MakeTempCaptureFileName();
