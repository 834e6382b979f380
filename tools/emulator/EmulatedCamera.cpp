/*
 * Assembles one emulated camera from parts that register their handlers on the same device. The
 * constructor fills the parameter store for the profile's image size, lays the user sets over it
 * and then installs the parts one after another, a later handler replacing an earlier one for the
 * same command. describe() needs no instance: it builds the help text from the profile and the
 * catalogue.
 */
#include "emulator/EmulatedCamera.h"

#include <sstream>
#include <vector>

#include "emulator/CameraCatalogue.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

EmulatedCamera::EmulatedCamera(DeviceEmulator& device, const CameraProfile& profile)
    : parameterStore(cameraCatalogue(profile.width, profile.height)) {
  // parameterStore is declared before userSetStore, so it exists before the user sets are laid
  // over it and is destroyed after them.
  userSetStore = userSetsOver(parameterStore, cameraUserSets());

  // The order matters where two serve one command: the camera's description and image format
  // replace the user-set store's, the catalogue replaces the camera's few parameters, and the
  // event channel the camera's stand-in for it.
  userSetStore.install(device);
  cameraDevice = std::make_unique<CameraDevice>(device, profile);
  parameterStore.install(device);
  handEyeDevice = std::make_unique<HandEyeDevice>(device);
  eventPeer = std::make_shared<EventChannelPeer>(device.address());
  // Uses the handler's default addresses, so the channel goes to loopback. The handler holds its
  // own reference to the peer.
  device.setHandler(vantrel::orbisk::vocab::kCmdToggleMessageChannel,
                    toggleMessageChannelHandler(eventPeer));
}

std::string EmulatedCamera::describe(const CameraProfile& profile) {
  // A profile with an empty model name gets the name that belongs to its model code.
  const std::string model = profile.modelName.empty()
                                ? vantrel::orbisk::modelNameFromCode(profile.modelCode)
                                : profile.modelName;
  std::ostringstream text;
  text << "A structured-light 3D camera with a projector: " << model << " (model code "
       << profile.modelCode << "),\nfirmware " << profile.firmware << ", hardware "
       << profile.hardware << ".\n"
       << "Captures of a synthetic scene: 2D colour images, depth maps, depth with normals,\n"
       << "stereo 2D images; intrinsics, temperatures, hand-eye calibration; an event channel\n"
       << "that connects back to 127.0.0.1 (it sends no events).\n"
       << "User sets:";
  for (const CatalogueUserSet& set : cameraUserSets()) text << " " << set.name;
  text << " (the first selected); add, delete, select, rename, reset,\n"
       << "save to the device, and the whole configuration as a file.\n"
       << "Device keys, with limits, units and options; values follow the selected user set\n"
       << "(user sets show DepthRange, Scan3DExposureSequence and CoordinateTransformation in\n"
       << "place of the keys behind them):\n"
       << describeCameraCatalogue();
  return text.str();
}

}  // namespace orbisk_emulator
