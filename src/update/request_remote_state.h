// RequestRemoteState fetches the release map of the launcher or the game
// from the file servers and keeps a copy beside the installation.
#pragma once

#include <string>

#include "update/state.h"
#include "update/target_files.h"

namespace kvx::update {

class RequestRemoteState : public State {
 public:
  RequestRemoteState(UpdateServices& services, int32_t target);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kRequestRemote; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State*) override {}
  void OnMemoryDownloaded(int code, const std::string& requestPath, const char* data, size_t size,
                          const std::string& message) override;

 private:
  TargetFiles files_;
};

}  // namespace kvx::update
