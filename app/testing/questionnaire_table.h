// A questionnaire table file as an installation ships it: ID, EDATUM and
// ADATUM, the given question fields, and the structural index with tag ID.
// The program never creates this file; the demo installation and the tests
// lay it out, and the program's schema update adds the question fields.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace surva {

struct QuestionField {
  std::string name;
  bool memo = false;  // character 250, else numeric 1
};

// Throws std::runtime_error when the engine cannot be loaded or refuses the file.
void createQuestionnaireTable(const std::filesystem::path& file, const std::vector<QuestionField>& questions = {});

}  // namespace surva
