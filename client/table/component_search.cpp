/*
 * Walks the data modules and then the forms, one level into frames, returning one component per
 * call that passes the class test. The index fields keep the position between calls, so
 * SearchFirstComponent resets them before SearchNextComponent resumes.
 */
#include "table/component_search.h"

namespace vantor {

vcl::TComponent* TVantorSearchObject::SearchFirstComponent(const ClassTest& isOfClass) {
  SearchComponentDataLast = SearchComponentDataCompLast = 0;
  SearchComponentScreenLast = SearchComponentScreenCompLast = SearchComponentScreenFrameLast = 0;
  return SearchNextComponent(isOfClass);
}

vcl::TComponent* TVantorSearchObject::SearchNextComponent(const ClassTest& isOfClass) {
  const auto& modules = vcl::Screen::DataModules();
  for (; SearchComponentDataLast < int(modules.size()); ++SearchComponentDataLast) {
    vcl::TComponent* module = modules[size_t(SearchComponentDataLast)];
    while (SearchComponentDataCompLast < module->ComponentCount()) {
      // Post-increment: the next call starts after the component just returned.
      vcl::TComponent* component = module->Components(SearchComponentDataCompLast++);
      if (isOfClass(component)) return component;
    }
    SearchComponentDataCompLast = 0;
  }
  const auto& forms = vcl::Screen::Forms();
  for (; SearchComponentScreenLast < int(forms.size()); ++SearchComponentScreenLast) {
    vcl::TComponent* form = forms[size_t(SearchComponentScreenLast)];
    while (SearchComponentScreenCompLast < form->ComponentCount()) {
      // The index is not advanced yet: while a frame's components are walked, it must stay on the
      // frame so the next call resumes inside it.
      vcl::TComponent* component = form->Components(SearchComponentScreenCompLast);
      if (isOfClass(component)) {
        ++SearchComponentScreenCompLast;
        return component;
      }
      if (dynamic_cast<vcl::TFrame*>(component) != nullptr) {
        while (SearchComponentScreenFrameLast < component->ComponentCount()) {
          vcl::TComponent* inFrame = component->Components(SearchComponentScreenFrameLast++);
          if (isOfClass(inFrame)) return inFrame;
        }
        SearchComponentScreenFrameLast = 0;
      }
      ++SearchComponentScreenCompLast;
    }
    SearchComponentScreenCompLast = 0;
  }
  return nullptr;
}

}  // namespace vantor
