#pragma once
// The file index of a release just unpacked: the files the plan wrote, with
// the sizes and CRC-32 values that unpacking checked them against.
#include "installer/unpack.h"
#include "library/file_index.h"

namespace corvelle::installer {

library::FileIndex release_file_index(const UnpackPlan& plan);

}  // namespace corvelle::installer
