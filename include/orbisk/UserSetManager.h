#pragma once

// The user sets stored on a device: list, add, delete and select them, save the device's whole
// user-set configuration to a JSON file and send such a file back, and the one UserSet through
// which the selected user set's settings are read and written. Cameras and profilers create the
// manager of their device; copies of the handle share it.
//
// Thread safety: any operation may run on any thread; the device serialises the requests. The
// connect of the camera or profiler reloads the current user set and must not overlap any use
// of it (see UserSet). Selecting, adding or loading a user set does not reload it: its
// parameters then read and write the newly selected user set.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/UserSet.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {
class UserSetManagerImpl;
class UserSetFactory;

class ORBISK_API UserSetManager {
 public:
  UserSetManager(const UserSetManager& other);
  UserSetManager& operator=(const UserSetManager& other);
  virtual ~UserSetManager();

  // The settings of the selected user set; valid as long as any handle of this manager lives.
  UserSet& currentUserSet() const;

  // Names of all user sets on the device, in the device's order.
  ErrorStatus getAllUserSetNames(std::vector<std::string>& names) const;
  // Adds a user set and selects it: from then on currentUserSet() reads and writes the new set.
  // Names lose their leading blanks and must be 1 to 32 bytes. add, delete and select refuse
  // other names with nothing sent: -7 "Input user set name is empty." for an empty or blank
  // name, -7 "Input user set name is too long." for one longer than 32 bytes.
  ErrorStatus addUserSet(const std::string& name) const;
  // The selected user set cannot be deleted: the device refuses, and the result carries its
  // text (the bundled emulator answers -11 "The selected config group cannot be deleted.").
  // Select another set first.
  ErrorStatus deleteUserSet(const std::string& name) const;
  ErrorStatus selectUserSet(const std::string& name) const;

  // Writes the device's user-set configuration as JSON to `path` (".json" is appended unless
  // the path ends with it in any letter case). A failed save leaves an earlier file intact.
  ErrorStatus saveToFile(const std::string& path) const;
  // Sends a user-set file (suffix ".json" in any letter case, at most 4 MiB), as saveToFile
  // writes it, to the device as one whole document. The device replaces its whole list of user
  // sets with the file's and selects the set the file selects: sets that the file does not hold
  // are gone. The library refuses, with nothing sent: -1 when not connected; -8 "Wrong file name
  // passed." for another suffix, "Failed to open file." for a file it cannot read (missing, not
  // a regular file, larger than 4 MiB), "File format error." for text that is not one complete
  // JSON document with an integer "current_idx" that indexes its array "configs" (text after
  // the document, a second document too, is refused; white space after it is fine). What the
  // device refuses comes back with the device's own text, as -11 (-2 when the device reports it
  // as a device error).
  ErrorStatus loadFromFile(const std::string& path);

 private:
  explicit UserSetManager(const std::shared_ptr<ZmqClientImpl>& client);
  friend class UserSetFactory;

  std::shared_ptr<UserSetManagerImpl> impl_;
};

}  // namespace orbisk
}  // namespace vantrel
