// Named components with an owner, and the containers a program places them
// on: data modules and forms, and frames on forms. A component tells the
// components that asked for it (FreeNotification) when it is destroyed, so
// none keeps a dangling reference. An owner lists its components for
// searches; it does not own their memory.
#pragma once

#include <string>
#include <vector>

namespace vcl {

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const noexcept { return owner_; }
  int ComponentCount() const noexcept { return int(components_.size()); }
  TComponent* Components(int index) const { return components_.at(size_t(index)); }

  // `component` is told (Notification with opRemove) when this one is destroyed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Called once the component's settings are in place, as after loading a form.
  virtual void Loaded() {}

  // While a form is being designed; components skip their run-time work.
  bool Designing() const noexcept { return designing_; }
  void SetDesigning(bool designing) noexcept { designing_ = designing; }
  // Set by a destructor before it tears the component down.
  bool Destroying() const noexcept { return destroying_; }

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  void MarkDestroying() noexcept { destroying_ = true; }

 private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  bool designing_ = false;
  bool destroying_ = false;
};

// Component containers: a program's data modules and forms register
// themselves while they exist; a frame is a container placed on a form.
class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* owner = nullptr);
  ~TDataModule() override;
};

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;
};

class TFrame : public TComponent {
 public:
  using TComponent::TComponent;
};

// The program's data modules and forms, in the order they were created.
namespace Screen {
const std::vector<TDataModule*>& DataModules();
const std::vector<TForm*>& Forms();
}  // namespace Screen

}  // namespace vcl
