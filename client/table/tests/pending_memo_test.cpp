// A memo changed in an edit or insert and read back before the post shows
// the new text, and the post stores what was shown: whether it was set as
// a field's text or written through a blob stream, and read as a field's
// text or through a blob stream. Three formats, locally and through the
// stand-in server.
#include <functional>

#include "refused_steps_fixture.h"

namespace vantor_test {
namespace {

using vcl::TBlobStreamMode;

class PendingMemo : public RefusedSteps {};

void setThroughField(vcl::TField& memo, const std::string& text) { memo.SetAsString(text); }

void writeThroughStream(vcl::TField& memo, const std::string& text) {
  std::unique_ptr<vcl::TBlobStream> stream = memo.DataSet()->CreateBlobStream(&memo, TBlobStreamMode::bmWrite);
  stream->WriteText(text);
  stream->Finish();
}

std::string readThroughField(vcl::TField& memo) { return memo.AsString(); }

std::string readThroughStream(vcl::TField& memo) {
  std::unique_ptr<vcl::TBlobStream> stream = memo.DataSet()->CreateBlobStream(&memo, TBlobStreamMode::bmRead);
  return stream->ReadAll();
}

TEST_F(PendingMemo, AMemoReadBackBeforeThePostShowsAndStoresTheNewText) {
  const struct Setter {
    const char* what;
    void (*set)(vcl::TField&, const std::string&);
  } setters[] = {{"AsString", setThroughField}, {"a write stream", writeThroughStream}};
  const struct Reader {
    const char* what;
    std::string (*read)(vcl::TField&);
  } readers[] = {{"AsString", readThroughField}, {"a read stream", readThroughStream}};
  for (const Access access : kAccesses) {
    for (const Format& format : kFormats) {
      createNotesAs(format, 20);
      std::vector<std::string> expected = stored("notes.dbf", format.engineType);
      TVantorTable& t = table(access, "notes.dbf", "NAME", false);
      t.SetTableType(format.type);
      t.Open();
      int n = 0;
      for (const bool appending : {false, true}) {
        for (const Setter& setter : setters) {
          for (const Reader& reader : readers) {
            ++n;
            SCOPED_TRACE(std::string(appending ? "Append" : "Edit") + ", set through " + setter.what +
                         ", read through " + reader.what + ", " + format.name + ", " + nameOf(access));
            const std::string text = "changed " + std::to_string(n);
            vcl::TField& memo = t.FieldByName("NOTE");
            std::string name;
            if (appending) {
              name = "new" + std::to_string(n);
              t.Append();
              t.FieldByName("NAME").SetAsString(name);
              t.FieldByName("N").SetAsInteger(n);
              expected.push_back(name + "=" + std::to_string(n) + " " + text);
            } else {
              ASSERT_TRUE(t.Seek("rec" + std::to_string(n)));
              t.Edit();
              expected[size_t(n - 1)] = "rec" + std::to_string(n) + "=" + std::to_string(n) + " " + text;
            }
            setter.set(memo, text);
            EXPECT_EQ(reader.read(memo), text);
            t.Post();
            EXPECT_EQ(reader.read(memo), text) << "after the post";
          }
        }
      }
      startAfresh();
      EXPECT_EQ(stored("notes.dbf", format.engineType), expected);
      removeTable("notes");
    }
  }
}

// A memo text longer than the engine stores (65518 bytes) is refused as it
// is set, whichever way it is set, and the field keeps the text it had: the
// edit goes on and its post stores the record's other changes. The longest
// text the engine stores is taken.
TEST_F(PendingMemo, AMemoLongerThanTheEngineStoresIsRefusedWhenSet) {
  const struct Setter {
    const char* what;
    std::function<void(TVantorTable&, const std::string&)> set;
  } setters[] = {
      {"AsString", [](TVantorTable& t, const std::string& text) { setThroughField(t.FieldByName("NOTE"), text); }},
      {"a write stream",
       [](TVantorTable& t, const std::string& text) { writeThroughStream(t.FieldByName("NOTE"), text); }},
      {"PutBlob", [](TVantorTable& t, const std::string& text) { t.PutBlob("NOTE", text.data(), int32_t(text.size())); }},
      {"ReplaceMemo", [](TVantorTable& t, const std::string& text) { t.ReplaceMemo("NOTE", text); }},
  };
  const std::string longest(65518, 'x');
  for (const Access access : kAccesses) {
    for (const Format& format : {kFormats[0], kFormats[2]}) {
      createNotesAs(format, 20);
      std::vector<std::string> expected = stored("notes.dbf", format.engineType);
      TVantorTable& t = table(access, "notes.dbf", "NAME", false);
      t.SetTableType(format.type);
      t.Open();
      int n = 0;
      for (const Setter& setter : setters) {
        ++n;
        SCOPED_TRACE(std::string(setter.what) + ", " + format.name + ", " + nameOf(access));
        ASSERT_TRUE(t.Seek("rec" + std::to_string(n)));
        const std::string before = t.FieldByName("NOTE").AsString();
        t.Edit();
        t.FieldByName("N").SetAsInteger(70 + n);
        EXPECT_NE(raised([&] { setter.set(t, std::string(70000, 'y')); }).find("Memo maximum length"), std::string::npos);
        EXPECT_EQ(t.FieldByName("NOTE").AsString(), before);
        t.Post();
        expected[size_t(n - 1)] = "rec" + std::to_string(n) + "=" + std::to_string(70 + n) + " " + before;
      }
      ASSERT_TRUE(t.Seek("rec5"));
      t.Edit();
      t.FieldByName("NOTE").SetAsString(longest);
      t.Post();
      expected[4] = "rec5=5 " + longest;
      startAfresh();
      EXPECT_EQ(stored("notes.dbf", format.engineType), expected);
      removeTable("notes");
    }
  }
}

}  // namespace
}  // namespace vantor_test
