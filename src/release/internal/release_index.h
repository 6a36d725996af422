#pragma once
// The file index of a release just unpacked: the files the plan wrote, with
// the sizes and CRC-32 values that unpacking checked them against.
#include "library/file_index.h"
#include "release/internal/unpack.h"

namespace corvelle::release {

library::FileIndex release_file_index(const UnpackPlan& plan);

}  // namespace corvelle::release
