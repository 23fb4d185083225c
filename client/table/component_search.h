// A resumable search for the components of a class on the program's data
// modules and forms, and on the frames placed on a form (one level deep).
// Each matching component is returned once; after the last, every further
// call returns nothing until the search starts again.
#pragma once

#include <functional>

#include "vcl/component.h"

namespace vantor {

class TVantorSearchObject {
 public:
  using ClassTest = std::function<bool(vcl::TComponent*)>;

  // Starts over and returns the first component that passes `isOfClass`.
  vcl::TComponent* SearchFirstComponent(const ClassTest& isOfClass);
  vcl::TComponent* SearchNextComponent(const ClassTest& isOfClass);

  // The same for a class and its descendants.
  template <class T>
  T* SearchFirst() {
    return static_cast<T*>(SearchFirstComponent(isA<T>));
  }
  template <class T>
  T* SearchNext() {
    return static_cast<T*>(SearchNextComponent(isA<T>));
  }

 private:
  template <class T>
  static bool isA(vcl::TComponent* component) {
    return dynamic_cast<T*>(component) != nullptr;
  }

  int SearchComponentDataLast = 0;
  int SearchComponentDataCompLast = 0;
  int SearchComponentScreenLast = 0;
  int SearchComponentScreenCompLast = 0;
  int SearchComponentScreenFrameLast = 0;
};

}  // namespace vantor
