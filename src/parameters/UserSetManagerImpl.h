#pragma once

// The implementation behind UserSetManager: the user-set commands on the device, user-set files,
// and the one UserSet of the device, which it owns and reloads after each connect.
//
// Thread safety: no lock of its own; the client serialises requests. reloadCurrentUserSet
// replaces every parameter of the current user set and must not run while another thread uses
// that set.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/UserSet.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {

class UserSetManagerImpl {
 public:
  // Creates the current user set, which loads its parameters at once.
  explicit UserSetManagerImpl(std::shared_ptr<ZmqClientImpl> client);

  ErrorStatus getAllUserSetNames(std::vector<std::string>& names) const;
  ErrorStatus addUserSet(const std::string& name) const;
  ErrorStatus deleteUserSet(const std::string& name) const;
  ErrorStatus selectUserSet(const std::string& name) const;
  ErrorStatus saveToFile(const std::string& path) const;
  ErrorStatus loadFromFile(const std::string& path) const;
  // Rebuilds the parameters of the current user set (after a connect). Every Parameter* handed
  // out by the set before becomes invalid.
  ErrorStatus reloadCurrentUserSet();

  const std::shared_ptr<ZmqClientImpl> client;
  UserSet current;

 private:
  // A name command (add, delete, select) after the connection and name checks.
  ErrorStatus sendNameCommand(const char* command, const std::string& name) const;
};

}  // namespace orbisk
}  // namespace vantrel
