#pragma once

// Saving point clouds as ASCII PLY, ASCII PCD (version 0.7) or CSV text files.
//
// Thread safety: no shared state and no change to the process's locale; concurrent writes to
// distinct files are independent. Rows are formatted in parallel on OpenMP threads.

#include <string>

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Common.h"
#include "orbisk/PointCloud.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// Writes cloud to fileName (leading white space removed, the format's suffix appended unless
// the name already ends with it in any letter case). Organised files hold every point in
// row-major order, an invalid (NaN z) point as "nan" values; unorganised ones only the valid
// points. The unit goes into the PLY and PCD headers; coordinates are written as stored.
// The file is written beside the target and replaces it only when complete (replaceFile,
// FileReplacement.h), so a failed save leaves an earlier file of that name as it was.
// Errors: -6 for a cloud without elements, -8 for an empty name, an unknown format, a file that
// cannot be created or a failed write.
ErrorStatus writePointCloudFile(const Array2D<PointXYZ>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized, CoordinateUnit unit);
ErrorStatus writePointCloudFile(const Array2D<PointXYZBGR>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized, CoordinateUnit unit);
ErrorStatus writePointCloudFile(const Array2D<PointXYZWithNormals>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized, CoordinateUnit unit);
ErrorStatus writePointCloudFile(const Array2D<PointXYZBGRWithNormals>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized, CoordinateUnit unit);

}  // namespace orbisk
}  // namespace vantrel
