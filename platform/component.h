// The base of everything the viewer builds from the platform: components and their owners, and
// the event handlers they run. No GUI toolkit: a toolkit's side of a component lives behind it.
//
// Event handlers are plain callables taking the sending component. A std::exception that leaves a
// handler is reported by the application-wide handler (TApplication::ShowException) and the
// program goes on; no exception ever crosses the toolkit's event dispatch.
#pragma once

#include <exception>
#include <functional>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// A component belongs to its owner, when it has one: the owner frees it with itself (oldest
// first, before the owner's own toolkit object goes). A component freed earlier leaves its owner.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }

 protected:
  // Frees the components this one owns now.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Runs `Handler` (when set) for `Sender`; a failure that leaves it goes to the application-wide
// handler.
void CallHandler(const TNotifyEvent& Handler, TObject* Sender);

// The application-wide handler of CallHandler's failures: set by the application object while it
// exists; without one, a failure is dropped.
using TFailureHandler = void (*)(const std::exception& Failure);
void SetFailureHandler(TFailureHandler Handler);
