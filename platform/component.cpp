/*
 * Keeps each owner's list and its components' back pointers in step, so that either side may be
 * deleted first, and passes exceptions from event handlers to one process-wide function.
 */
#include "platform/component.h"

#include <algorithm>
#include <stdexcept>

namespace {
TFailureHandler failureHandler = nullptr;
}

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) {
    std::vector<TComponent*>& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  // The component is unlisted and its owner_ cleared before the delete, so its destructor leaves
  // this list alone; looping until empty also frees components added meanwhile.
  while (!components_.empty()) {
    TComponent* const component = components_.front();
    components_.erase(components_.begin());
    component->owner_ = nullptr;
    delete component;
  }
}

void SetFailureHandler(TFailureHandler Handler) {
  failureHandler = Handler;
}

void CallHandler(const TNotifyEvent& Handler, TObject* Sender) {
  if (!Handler) return;
  try {
    Handler(Sender);
  } catch (const std::exception& Failure) {
    if (failureHandler != nullptr) failureHandler(Failure);
  } catch (...) {
    // Nothing may pass through the toolkit's event dispatch.
    if (failureHandler != nullptr) failureHandler(std::runtime_error("Unknown failure."));
  }
}
