// ExceptionState: a failed game run rests here, showing the error box with
// "Retry", until a new run replaces it.
#pragma once

#include "update/state.h"

namespace kvx::update {

class ExceptionState : public State {
 public:
  // Takes the failing state's error members; the target is the game's.
  ExceptionState(UpdateServices& services, const State& failed);
  using State::Exit;

  StateKind Kind() const override { return StateKind::kException; }
  void Enter(State* previous) override;
  void Update() override {}
  void Exit(State*) override {}
};

}  // namespace kvx::update
