#pragma once
// The file index of a release just unpacked: the files the plan wrote, with
// the sizes and CRC-32 values that unpacking checked them against.
#include "archive/zip_archive.h"
#include "installer/unpack.h"
#include "library/file_index.h"

namespace corvelle::installer {

library::FileIndex release_file_index(const archive::ZipArchive& archive, const UnpackPlan& plan);
// The same from the table of contents alone, for a release unpacked while
// its archive downloaded.
library::FileIndex release_file_index(const archive::ZipDirectory& directory, const UnpackPlan& plan);

}  // namespace corvelle::installer
