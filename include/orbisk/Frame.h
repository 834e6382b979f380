#pragma once

// Captured data: Frame2D (a grey or colour image), Frame3D (a depth map, with the point clouds
// derived from it) and Frame2DAnd3D (one of each plus the camera intrinsics at capture time,
// giving textured point clouds). Point clouds are computed from the depth map on first request
// and cached until the next capture or clear(). Images and clouds are handed out as shared
// arrays, so no elements are copied; arrays obtained earlier keep their data when the frame is
// recaptured or cleared.
//
// Thread safety: frames have no lock. Copies of a handle share one frame; the lazy getters fill
// the frame's caches, so one frame must not be used from several threads at once. Different
// frames may be used on different threads.

#include <cstdint>
#include <memory>
#include <string>

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/PointCloud.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

class Frame2DImpl;
class Frame3DImpl;
class Frame2DAnd3DImpl;
class FrameAccess;

// The kind of image a Frame2D holds.
enum ColorTypeOf2DCamera : int32_t {
  Monochrome = 0,
  Color = 1,
  Undefined = 2,  // no image
};

class ORBISK_API Frame2D {
 public:
  Frame2D();
  Frame2D(const Frame2D& other);
  Frame2D& operator=(const Frame2D& other);
  ~Frame2D();

  ColorTypeOf2DCamera colorType() const;
  // The frame id of the capture; 0 when the device gave none.
  uint64_t frameId() const;
  // The image's width and height; (0, 0) without an image.
  Size imageSize() const;
  bool isEmpty() const;
  // The monochrome image; for a colour frame its grey conversion, computed once.
  Array2D<Gray> getGrayScaleImage() const;
  // The colour image; for a monochrome frame the grey value in all three channels, computed once.
  Array2D<ColorBGR> getColorImage() const;
  // Releases both images; the frame id is kept.
  void clear();

 private:
  friend class Frame2DAnd3D;
  friend class FrameAccess;
  explicit Frame2D(std::shared_ptr<Frame2DImpl> impl);
  std::shared_ptr<Frame2DImpl> impl;
};

class ORBISK_API Frame3D {
 public:
  Frame3D();
  Frame3D(const Frame3D& other);
  Frame3D& operator=(const Frame3D& other);
  ~Frame3D();

  uint64_t frameId() const;
  // The depth map's size, or that of the device's point cloud with normals.
  Size imageSize() const;
  bool isEmpty() const;
  // Depth in the unit of the capture (millimetres or metres); NaN marks an invalid pixel.
  Array2D<PointZ> getDepthMap() const;
  // The organised point cloud of the depth map, computed once; empty when the depth camera's
  // intrinsics are unusable.
  Array2D<PointXYZ> getUntexturedPointCloud() const;
  // The cloud with normals: the device's where the capture delivered them, otherwise estimated
  // from the point cloud on first request, from the neighbours within 3 pixels whose depth
  // differs by less than 5 mm (0.005 in a metre capture). A point with fewer than three valid
  // neighbours gets the normal (0, 0, 0); an invalid point gets NaN.
  Array2D<PointXYZWithNormals> getUntexturedPointCloudWithNormals() const;
  // The depth map resampled on a regular x-y grid; the grid's scale and offset are written to
  // the four outputs. Not cached.
  Array2D<PointZ> getOrthogonalDepthMap(double& xScale, double& yScale, double& xOffset,
                                        double& yOffset) const;
  // Releases the depth map and the cached clouds; the frame id, unit and intrinsics are kept.
  void clear();

  // Save the frame's clouds in the unit of the capture. Organised files keep every pixel, an
  // invalid one as "nan"; unorganised files hold only the valid points.
  // File name: leading white space is dropped, and the format's suffix (".ply", ".pcd", ".csv")
  // is appended unless the name already ends with it in any letter case, so "scan" writes
  // "scan.ply", "scan.PLY" writes "scan.PLY" and "scan.txt" writes "scan.txt.ply".
  // The static saves take the unit as an argument: it labels the file (the PLY and PCD headers
  // say "m" or "mm") and does not convert the points, which are written as they are.
  // Errors: -6 for a cloud without elements, -8 for an empty name or a file that cannot be
  // written.
  ErrorStatus saveUntexturedPointCloud(FileFormat format, const std::string& fileName,
                                       bool isOrganized) const;
  ErrorStatus saveUntexturedPointCloudWithNormals(FileFormat format, const std::string& fileName,
                                                  bool isOrganized) const;
  static ErrorStatus savePointCloud(const Array2D<PointXYZ>& cloud, FileFormat format,
                                    const std::string& fileName, bool isOrganized,
                                    CoordinateUnit unit);
  static ErrorStatus savePointCloudWithNormals(const Array2D<PointXYZWithNormals>& cloud,
                                               FileFormat format, const std::string& fileName,
                                               bool isOrganized, CoordinateUnit unit);

 private:
  friend class Frame2DAnd3D;
  friend class FrameAccess;
  explicit Frame3D(std::shared_ptr<Frame3DImpl> impl);
  std::shared_ptr<Frame3DImpl> impl;
};

class ORBISK_API Frame2DAnd3D {
 public:
  Frame2DAnd3D();
  Frame2DAnd3D(const Frame2DAnd3D& other);
  Frame2DAnd3D& operator=(const Frame2DAnd3D& other);
  ~Frame2DAnd3D();

  // Handles sharing the inner frames: they see later cache fills and are emptied when this
  // frame receives a new capture.
  Frame2D frame2D() const;
  Frame3D frame3D() const;
  // The point cloud coloured from the 2D image, computed once.
  Array2D<PointXYZBGR> getTexturedPointCloud() const;
  // The same with the normals of frame3D().getUntexturedPointCloudWithNormals(): a point with
  // fewer than three valid neighbours has the normal (0, 0, 0).
  Array2D<PointXYZBGRWithNormals> getTexturedPointCloudWithNormals() const;
  // Clears both inner frames and the textured caches; the intrinsics are kept.
  void clear();

  // Save the textured clouds in the unit of the 3D capture. The file name and the unit argument
  // of the static saves are handled as by Frame3D's saves: the format's suffix is appended
  // when the name lacks it, and the unit labels the file without converting the points.
  ErrorStatus saveTexturedPointCloud(FileFormat format, const std::string& fileName,
                                     bool isOrganized) const;
  ErrorStatus saveTexturedPointCloudWithNormals(FileFormat format, const std::string& fileName,
                                                bool isOrganized) const;
  static ErrorStatus savePointCloud(const Array2D<PointXYZBGR>& cloud, FileFormat format,
                                    const std::string& fileName, bool isOrganized,
                                    CoordinateUnit unit);
  static ErrorStatus savePointCloudWithNormals(const Array2D<PointXYZBGRWithNormals>& cloud,
                                               FileFormat format, const std::string& fileName,
                                               bool isOrganized, CoordinateUnit unit);

 private:
  friend class FrameAccess;
  explicit Frame2DAnd3D(Frame2DAnd3DImpl* impl);
  std::shared_ptr<Frame2DAnd3DImpl> impl;
};

}  // namespace orbisk
}  // namespace vantrel
