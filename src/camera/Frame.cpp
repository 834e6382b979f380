/*
 * Gives callers light handles over shared implementation objects: a handle holds one shared
 * pointer, and copying the handle copies that pointer, not the images behind it. Getters forward
 * to the implementation, which may derive an image or a cloud on first request and store it there,
 * so even a const getter can write state that other handles share. The frame savers obtain their
 * cloud through these getters and pass it to writePointCloudFile with the 3D part's unit. The
 * combined frame hands out its 2D and 3D parts as handles on the same objects.
 */
#include "orbisk/Frame.h"

#include <utility>

#include "camera/FrameImpl.h"
#include "camera/PointCloudFile.h"

namespace vantrel {
namespace orbisk {

// Starts with an empty implementation of its own, so the forwarding methods can follow the pointer
// without a null check.
Frame2D::Frame2D() : impl(std::make_shared<Frame2DImpl>()) {}
Frame2D::Frame2D(std::shared_ptr<Frame2DImpl> shared) : impl(std::move(shared)) {}
// The copy shares the implementation: clear() through one handle empties the other as well.
Frame2D::Frame2D(const Frame2D& other) = default;
Frame2D& Frame2D::operator=(const Frame2D& other) = default;
Frame2D::~Frame2D() = default;

ColorTypeOf2DCamera Frame2D::colorType() const {
  return static_cast<ColorTypeOf2DCamera>(impl->colorType);
}
uint64_t Frame2D::frameId() const { return impl->frameId; }
Size Frame2D::imageSize() const { return impl->imageSize(); }
bool Frame2D::isEmpty() const { return impl->isEmpty(); }
// const covers only the pointer here. On a colour frame the first call fills the grey image inside
// the shared implementation.
Array2D<Gray> Frame2D::getGrayScaleImage() const { return impl->getGrayScaleImage(); }
Array2D<ColorBGR> Frame2D::getColorImage() const { return impl->getColorImage(); }
void Frame2D::clear() { impl->clear(); }

Frame3D::Frame3D() : impl(std::make_shared<Frame3DImpl>()) {}
Frame3D::Frame3D(std::shared_ptr<Frame3DImpl> shared) : impl(std::move(shared)) {}
Frame3D::Frame3D(const Frame3D& other) = default;
Frame3D& Frame3D::operator=(const Frame3D& other) = default;
Frame3D::~Frame3D() = default;

uint64_t Frame3D::frameId() const { return impl->frameId; }
Size Frame3D::imageSize() const { return impl->imageSize(); }
bool Frame3D::isEmpty() const { return impl->isEmpty(); }
// Returns the stored map as it is; unlike the point clouds, nothing is derived on request.
Array2D<PointZ> Frame3D::getDepthMap() const { return impl->depthMap; }
Array2D<PointXYZ> Frame3D::getUntexturedPointCloud() const {
  return impl->getUntexturedPointCloud();
}
Array2D<PointZ> Frame3D::getOrthogonalDepthMap(double& xScale, double& yScale, double& xOffset,
                                               double& yOffset) const {
  return impl->getOrthogonalDepthMap(xScale, yScale, xOffset, yOffset);
}
Array2D<PointXYZWithNormals> Frame3D::getUntexturedPointCloudWithNormals() const {
  return impl->getUntexturedPointCloudWithNormals();
}
void Frame3D::clear() { impl->clear(); }

ErrorStatus Frame3D::saveUntexturedPointCloud(FileFormat format, const std::string& fileName,
                                              bool isOrganized) const {
  // The cloud is built first if no one has asked for it yet. The unit is the one the depth was
  // decoded in, so it matches the coordinates.
  return writePointCloudFile(getUntexturedPointCloud(), format, fileName, isOrganized, impl->unit);
}
ErrorStatus Frame3D::saveUntexturedPointCloudWithNormals(FileFormat format,
                                                         const std::string& fileName,
                                                         bool isOrganized) const {
  return writePointCloudFile(getUntexturedPointCloudWithNormals(), format, fileName, isOrganized,
                             impl->unit);
}
ErrorStatus Frame3D::savePointCloud(const Array2D<PointXYZ>& cloud, FileFormat format,
                                    const std::string& fileName, bool isOrganized,
                                    CoordinateUnit unit) {
  // Uses nothing from a frame: the caller states the unit, which has to be the one the cloud's
  // coordinates are in.
  return writePointCloudFile(cloud, format, fileName, isOrganized, unit);
}
ErrorStatus Frame3D::savePointCloudWithNormals(const Array2D<PointXYZWithNormals>& cloud,
                                               FileFormat format, const std::string& fileName,
                                               bool isOrganized, CoordinateUnit unit) {
  return writePointCloudFile(cloud, format, fileName, isOrganized, unit);
}

Frame2DAnd3D::Frame2DAnd3D() : impl(std::make_shared<Frame2DAnd3DImpl>()) {}
// Takes ownership of the raw pointer, so it must come from new and belong to no other shared
// pointer.
Frame2DAnd3D::Frame2DAnd3D(Frame2DAnd3DImpl* owned) : impl(owned) {}
Frame2DAnd3D::Frame2DAnd3D(const Frame2DAnd3D& other) = default;
Frame2DAnd3D& Frame2DAnd3D::operator=(const Frame2DAnd3D& other) = default;
Frame2DAnd3D::~Frame2DAnd3D() = default;

// The returned handle shares this frame's 2D part and keeps it alive by itself. After setFrames it
// still refers to the earlier part, which has been emptied by then.
Frame2D Frame2DAnd3D::frame2D() const { return Frame2D(impl->frame2D); }
Frame3D Frame2DAnd3D::frame3D() const { return Frame3D(impl->frame3D); }
Array2D<PointXYZBGR> Frame2DAnd3D::getTexturedPointCloud() const {
  return impl->getTexturedPointCloud();
}
Array2D<PointXYZBGRWithNormals> Frame2DAnd3D::getTexturedPointCloudWithNormals() const {
  return impl->getTexturedPointCloudWithNormals();
}
void Frame2DAnd3D::clear() { impl->clear(); }

ErrorStatus Frame2DAnd3D::saveTexturedPointCloud(FileFormat format, const std::string& fileName,
                                                 bool isOrganized) const {
  // A textured cloud takes its coordinates from the 3D part, hence that part's unit.
  return writePointCloudFile(getTexturedPointCloud(), format, fileName, isOrganized,
                             impl->frame3D->unit);
}
ErrorStatus Frame2DAnd3D::saveTexturedPointCloudWithNormals(FileFormat format,
                                                            const std::string& fileName,
                                                            bool isOrganized) const {
  return writePointCloudFile(getTexturedPointCloudWithNormals(), format, fileName, isOrganized,
                             impl->frame3D->unit);
}
ErrorStatus Frame2DAnd3D::savePointCloud(const Array2D<PointXYZBGR>& cloud, FileFormat format,
                                         const std::string& fileName, bool isOrganized,
                                         CoordinateUnit unit) {
  return writePointCloudFile(cloud, format, fileName, isOrganized, unit);
}
ErrorStatus Frame2DAnd3D::savePointCloudWithNormals(const Array2D<PointXYZBGRWithNormals>& cloud,
                                                    FileFormat format, const std::string& fileName,
                                                    bool isOrganized, CoordinateUnit unit) {
  return writePointCloudFile(cloud, format, fileName, isOrganized, unit);
}

}  // namespace orbisk
}  // namespace vantrel
