// Localization access: installing, removing and forwarding.
#include <gtest/gtest.h>

#include "testing/log_capture.h"
#include "common/ap/services/ap_localization.h"

namespace {

class FakeLocalizer : public apLOCALIZER {
public:
  ~FakeLocalizer() override { apUnsetLocalizer(this); }
  const char16_t *GetLocalizedStrUnicode(const char *, int32_t a, int32_t b) override {
    lastA = a;
    lastB = b;
    return u"hello";
  }
  bool LocalizeInto(const char16_t *, char16_t *buffer, int32_t size, uint8_t) override {
    if (size > 0) buffer[0] = u'x';
    return true;
  }
  int32_t lastA = 0, lastB = 0;
};

class Localization : public LogFixture {
protected:
  void SetUp() override { Start(); }
  std::vector<std::string> Errors() {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const auto &r : capture->records)
      if (r.category == "engine/ap/localization" && r.level == apLOG_LEVEL_ERROR) out.push_back(r.text);
    return out;
  }
};

}  // namespace

TEST_F(Localization, InstallAndRemove) {
  {
    FakeLocalizer a, b;
    apSetLocalizer(&a);
    apUnsetLocalizer(&b);
    EXPECT_EQ(apGetLocalizer(), &a);
    apUnsetLocalizer(&a);
    EXPECT_EQ(apGetLocalizer(), nullptr);
    apSetLocalizer(&b);
  }
  EXPECT_EQ(apGetLocalizer(), nullptr);  // b removed itself when destroyed
}

TEST_F(Localization, ForwardingAndErrors) {
  char16_t buffer[4] = {};
  EXPECT_EQ(GetLocalizedStrUnicode("menu.start", 1, 2, 3), nullptr);
  EXPECT_FALSE(apLocalizeInto(u"t", buffer, 4, 0));
  FakeLocalizer impl;
  apSetLocalizer(&impl);
  EXPECT_EQ(GetLocalizedStrUnicode(nullptr, 1, 2, 3), nullptr);
  EXPECT_EQ(std::u16string(GetLocalizedStrUnicode("menu.start", 1, 2, 3)), u"hello");
  EXPECT_EQ(impl.lastA, 2);
  EXPECT_EQ(impl.lastB, 3);
  EXPECT_TRUE(apLocalizeInto(u"t", buffer, 4, 0));
  EXPECT_EQ(buffer[0], u'x');
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Couldnt localize str <menu.start>: L10N impl is NULL",
                                                ": L10N impl is NULL", "NULL id passed to GetLocalizedStrUnicode"}));
}
