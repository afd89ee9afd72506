// CheckVersionState compares the installed map with the release map into the
// update plan, drops what an interrupted apply already finished, and decides:
// nothing to do (promote the release map, go idle), or fetch patches or
// whole files.
#pragma once

#include <string>
#include <vector>

#include "update/state.h"
#include "update/target_files.h"

namespace kvx::update {

class CheckVersionState : public State {
 public:
  CheckVersionState(UpdateServices& services, int32_t target);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kCheckVersion; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;

  const std::vector<std::string>& removedFiles() const { return removed_; }

 private:
  void DropAppliedFiles();
  void RemoveDroppedSkinPackage();
  void FinishWithoutWork();

  TargetFiles files_;
  std::vector<std::string> removed_;
};

}  // namespace kvx::update
