/*
 * Keeps the owner tree of components, two-way free notifications that let linked components forget
 * one another when one is destroyed, and process-wide lists of live data modules and forms in
 * creation order. A component joins its owner's list on construction; on destruction it tells each
 * linked component, orphans the components it owns and leaves its owner's list.
 */
#include "vcl/component.h"

#include <algorithm>

namespace vcl {
namespace {

std::vector<TDataModule*>& dataModules() {
  static std::vector<TDataModule*> list;
  return list;
}

std::vector<TForm*>& forms() {
  static std::vector<TForm*> list;
  return list;
}

template <typename T>
void eraseFrom(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Each one told may drop its own notifications, so work on a copy.
  const std::vector<TComponent*> told = freeNotifies_;
  for (TComponent* component : told) {
    // Dropping this from the other's list keeps it from calling back into this object once it is
    // gone.
    component->RemoveFreeNotification(this);
    component->Notification(this, TOperation::opRemove);
  }
  // Owned components are only orphaned here, not destroyed.
  for (TComponent* component : components_) component->owner_ = nullptr;
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  // Both ends must hear of the other's end, so either can be destroyed first.
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) { eraseFrom(freeNotifies_, component); }

void TComponent::Notification(TComponent* component, TOperation operation) {
  // A removed component leaves this one's owned list, so the owner never reaches it after its end.
  if (operation == TOperation::opRemove) eraseFrom(components_, component);
}

void TComponent::InsertComponent(TComponent* component) { components_.push_back(component); }

void TComponent::RemoveComponent(TComponent* component) { eraseFrom(components_, component); }

// Data modules and forms stay listed from construction until their own destructor runs.
TDataModule::TDataModule(TComponent* owner) : TComponent(owner) { dataModules().push_back(this); }
TDataModule::~TDataModule() { eraseFrom(dataModules(), this); }

TForm::TForm(TComponent* owner) : TComponent(owner) { forms().push_back(this); }
TForm::~TForm() { eraseFrom(forms(), this); }

const std::vector<TDataModule*>& Screen::DataModules() { return dataModules(); }
const std::vector<TForm*>& Screen::Forms() { return forms(); }

}  // namespace vcl
