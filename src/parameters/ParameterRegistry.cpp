/*
 * Holds the catalogue that decides which device keys can become parameters, and two sets of names
 * that get special limit handling. Registration fills one process-wide map, either at load or on
 * the first lookup, and findParameter makes sure that has happened before it searches.
 * Registration itself reaches the map through parameterRegistry and not through findParameter,
 * which keeps the one-time initialisation from entering itself. The name sets are independent of
 * the map: being in one neither registers a parameter nor requires it to be registered.
 */
#include "parameters/ParameterRegistry.h"

#include "orbisk/CameraParameters.h"
#include "orbisk/ProfilerParameters.h"

namespace vantrel {
namespace orbisk {

ParameterRegistryMap& parameterRegistry() {
  // A function-local static is constructed on the first call, so registrations that run during
  // static initialisation find a live map whatever order the source files are initialised in.
  static ParameterRegistryMap registry;
  return registry;
}

namespace {
// Declared ahead because findParameter needs it, while its definition has to follow
// registerCatalogue; both unnamed namespace blocks are the same namespace, so this names that one
// function.
bool ensureCatalogueRegistered();
}  // namespace

const ParameterWrapperBase* findParameter(const std::string& key) {
  // Must come before the search, or a lookup during static initialisation could see an empty map.
  // Do not call findParameter from registerCatalogue: re-entering the initialisation of the static
  // in ensureCatalogueRegistered is undefined behaviour.
  ensureCatalogueRegistered();
  const ParameterRegistryMap& registry = parameterRegistry();
  const auto it = registry.find(key);
  // The registry keeps ownership of the returned entry, so callers must not delete it.
  return it == registry.end() ? nullptr : it->second.get();
}

const std::set<std::string>& liveArraySizeNames() {
  // Built once on the first call and shared by reference afterwards; the language makes that first
  // construction safe against concurrent callers.
  static const std::set<std::string> names{scanning3d_setting::ExposureSequence::name};
  return names;
}

const std::set<std::string>& dynamicLimitNames() {
  // SettingImpl consults this set when it loads a profiler and passes a constant false for a
  // camera. MinSpotIntensity is therefore created with the dynamic-limit flag set on a profiler,
  // and would be created without it on a camera.
  static const std::set<std::string> names{
      trigger_settings::SoftwareTriggerRate::name,
      brightness_settings::ExposureTime::name,
      brightness_settings::HdrExposureTimeProportion1::name,
      brightness_settings::HdrExposureTimeProportion2::name,
      profile_extraction::MinLaserLineWidth::name,
      profile_extraction::MaxLaserLineWidth::name,
      profile_extraction::MinSpotIntensity::name,
      profile_extraction::MaxSpotIntensity::name,
  };
  return names;
}

namespace {

// The catalogue is registered in chains: within a chain a registration runs only while the
// previous one inserted, so a duplicate key would end its chain and keep the first entry.
bool registerCatalogue() {
  using namespace profile_extraction;
  using namespace profile_processing;
  using namespace filters;
  using namespace profile_alignment;
  // If the key of MinSpotIntensity were already taken, its emplace would return false and && would
  // skip MaxSpotIntensity through EdgeSelection, while MinGrayscaleValue stayed registered. The
  // chains below would still run, because each is a statement of its own.
  const bool profileExtraction =
      registerParameter<MinGrayscaleValue>() && registerParameter<MinSpotIntensity>() &&
      registerParameter<MaxSpotIntensity>() && registerParameter<MinLaserLineWidth>() &&
      registerParameter<MaxLaserLineWidth>() && registerParameter<SpotSelection>() &&
      registerParameter<BrightnessAdjustment>() && registerParameter<MinSharpness>() &&
      registerParameter<EdgeSelection>();
  // The order inside a chain matters only when a key is duplicated; lookups go through a sorted
  // map and do not depend on it.
  const bool profileProcessing =
      registerParameter<Filter>() && registerParameter<MeanFilterWindowSize>() &&
      registerParameter<MedianFilterWindowSize>() &&
      registerParameter<profile_processing::GapFilling>() &&
      registerParameter<GapFillingEdgePreservation>() && registerParameter<Resampling>() &&
      registerParameter<ResamplingEdgePreservation>() && registerParameter<EnableNoiseRemoval>() &&
      registerParameter<NoiseRemovalIntensity>() && registerParameter<EnableZAxisAlignment>() &&
      registerParameter<EnableXAxisAlignment>() && registerParameter<EnableBlindSpotFiltering>();
  const bool postProcessing =
      registerParameter<EnableZAxisRotateAlignment>() &&
      registerParameter<ZAxisAlignmentFeature>() && registerParameter<ZAxisAlignmentLowerLimit>() &&
      registerParameter<ZAxisAlignmentUpperLimit>() && registerParameter<ZAxisAlignROIList>() &&
      registerParameter<XAxisAlignEdgeLevel>() && registerParameter<XAxisAlignEdgeRange>() &&
      registerParameter<XAxisAlignROIList>() && registerParameter<NoiseRemovalSigmaCutOff>() &&
      registerParameter<BlindSpotFilteringLevel>() &&
      registerParameter<BlindSpotFilteringInterval>() &&
      registerParameter<BlindSpotFilteringMoveDirection>() &&
      registerParameter<BlindSpotFilteringMeasureAngle>();
  // The map is keyed by T::name and not by the class, so classes that share a C++ name across
  // namespaces, such as ExposureTime here and in scanning2d_setting, need different name strings.
  // With equal strings the later registration would fail and cut its chain short.
  const bool brightnessAndRoi =
      registerParameter<brightness_settings::ExposureMode>() &&
      registerParameter<brightness_settings::ExposureTime>() &&
      registerParameter<brightness_settings::HdrExposureTimeProportion1>() &&
      registerParameter<brightness_settings::HdrExposureTimeProportion2>() &&
      registerParameter<brightness_settings::HdrFirstThreshold>() &&
      registerParameter<brightness_settings::HdrSecondThreshold>() &&
      registerParameter<brightness_settings::AnalogGain>() &&
      registerParameter<brightness_settings::AnalogGainFor4130>() &&
      registerParameter<brightness_settings::DigitalGain>() &&
      registerParameter<brightness_settings::LaserPower>() &&
      registerParameter<roi::ZDirectionRoi>() && registerParameter<roi::ROI>() &&
      registerParameter<roi::XAxisWidth>() && registerParameter<roi::XAxisCenterPosition>() &&
      registerParameter<roi::ZAxisHeight>();
  // Registering SoftwareTriggerRate does not by itself give it live limits; that comes from its
  // separate listing in dynamicLimitNames.
  const bool acquisition =
      registerParameter<trigger_settings::DataAcquisitionTriggerSource>() &&
      registerParameter<trigger_settings::LineScanTriggerSource>() &&
      registerParameter<trigger_settings::SoftwareTriggerRate>() &&
      registerParameter<trigger_settings::MaxScanRate>() &&
      registerParameter<trigger_settings::TriggerDelay>() &&
      registerParameter<trigger_settings::EncoderTriggerDirection>() &&
      registerParameter<trigger_settings::EncoderTriggerSignalCountingMode>() &&
      registerParameter<trigger_settings::EncoderTriggerInterval>() &&
      registerParameter<scan_settings::ScanLineCount>() &&
      registerParameter<scan_settings::DataPointsPerProfile>() &&
      registerParameter<scan_settings::ExposureDelay>() &&
      registerParameter<scan_settings::CallbackRetrievalTimeout>() &&
      registerParameter<scan_settings::BatchRetrievalTimeout>() &&
      registerParameter<point_cloud_resolutions::XAxisResolution>() &&
      registerParameter<point_cloud_resolutions::YResolution>() &&
      registerParameter<correction::TiltCorrectionAngle>() &&
      registerParameter<correction::HeightCorrectionRatio>();
  // FrameRange gets its information entry from SettingImpl, which adds it for a camera that lists
  // the laser frame amplitude. It still has to be registered here, since addListedParameters skips
  // names the catalogue lacks.
  const bool laser = registerParameter<laser_setting::PowerLevel>() &&
                     registerParameter<laser_setting::FringeCodingMode>() &&
                     registerParameter<laser_setting::FrameRange>() &&
                     registerParameter<laser_setting::FramePartitionCount>() &&
                     registerParameter<laser_setting::ProcessingMode>();
  const bool pointCloudProcessing =
      registerParameter<pointcloud_processing_setting::SurfaceSmoothing>() &&
      registerParameter<pointcloud_processing_setting::NoiseRemoval>() &&
      registerParameter<pointcloud_processing_setting::OutlierRemoval>() &&
      registerParameter<pointcloud_processing_setting::GapFilling>() &&
      registerParameter<pointcloud_processing_setting::EnableDistortionCorrection>() &&
      registerParameter<pointcloud_processing_setting::DistortionCorrection>() &&
      registerParameter<pointcloud_processing_setting::EdgePreservation>() &&
      registerParameter<pointcloud_processing_setting::FringeContrastThreshold>() &&
      registerParameter<pointcloud_processing_setting::FringeMinThreshold>();
  // PowerLevel and FringeCodingMode also exist in laser_setting, so the rule of distinct name
  // strings applies to both pairs.
  const bool projector = registerParameter<projector_setting::PowerLevel>() &&
                         registerParameter<projector_setting::FringeCodingMode>() &&
                         registerParameter<projector_setting::AntiFlickerMode>();
  // For AutoExposureROI and HDRExposureSequence, SettingImpl writes the entry itself, the second
  // one only when the device already lists that name.
  const bool scanning2D = registerParameter<scanning2d_setting::ExposureMode>() &&
                          registerParameter<scanning2d_setting::ExposureTime>() &&
                          registerParameter<scanning2d_setting::ToneMappingEnable>() &&
                          registerParameter<scanning2d_setting::AutoExposureROI>() &&
                          registerParameter<scanning2d_setting::HDRExposureSequence>() &&
                          registerParameter<scanning2d_setting::SharpenFactor>() &&
                          registerParameter<scanning2d_setting::ExpectedGrayValue>() &&
                          registerParameter<scanning2d_setting::DepthSourceExposureMode>() &&
                          registerParameter<scanning2d_setting::DepthSourceExposureTime>() &&
                          registerParameter<scanning2d_setting::FlashAcquisitionMode>() &&
                          registerParameter<scanning2d_setting::FlashExposureTime>();
  // ExposureSequence, ROI and DepthRange are composed by SettingImpl for cameras, whereas Gain
  // depends on the device listing it.
  const bool scanning3D = registerParameter<scanning3d_setting::ExposureSequence>() &&
                          registerParameter<scanning3d_setting::Gain>() &&
                          registerParameter<scanning3d_setting::ROI>() &&
                          registerParameter<scanning3d_setting::DepthRange>();
  const bool zul = registerParameter<zul_setting::CaptureMode>();
  // SettingImpl adds an entry for this parameter on profilers and cameras alike, so dropping the
  // registration would remove it from both.
  const bool transformation = registerParameter<transformation_setting::CoordinateTransformation>();
  // Combines results that are already computed. Moving the registrations into this expression
  // would let one failed chain suppress those after it.
  return profileExtraction && profileProcessing && postProcessing && brightnessAndRoi &&
         acquisition && laser && pointCloudProcessing && projector && scanning2D && scanning3D &&
         zul && transformation;
}

// Runs the registrations once, on the first lookup or at load, whichever comes first, so that a
// lookup made during another file's static initialisation still finds the whole catalogue.
bool ensureCatalogueRegistered() {
  // The static's initialiser runs once, and concurrent first callers wait until it has finished,
  // so none of them searches a half-filled map. A second run would fail at the first key of each
  // chain, because those keys are already present.
  static const bool registered = registerCatalogue();
  return registered;
}

// The initialiser is what counts here: it triggers registration while the library loads, even if
// nothing has looked up a parameter yet.
const bool kCatalogueRegisteredAtLoad = ensureCatalogueRegistered();

}  // namespace

}  // namespace orbisk
}  // namespace vantrel
