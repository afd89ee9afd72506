// RequestPatchState fetches the patch list of the installed version, so that
// files with a binary patch are downloaded as the patch. A missing or broken
// list is no error: the files are then downloaded whole.
#pragma once

#include <string>

#include "update/state.h"

namespace kvx::update {

class RequestPatchState : public State {
 public:
  RequestPatchState(UpdateServices& services, int32_t target);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kRequestPatch; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State*) override {}
  void OnMemoryDownloaded(int code, const std::string& requestPath, const char* data, size_t size,
                          const std::string& message) override;

 private:
  context::VersionSlot patchKey_ = context::VersionSlot::kGamePatch;
};

}  // namespace kvx::update
