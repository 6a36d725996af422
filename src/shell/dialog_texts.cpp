#include "shell/internal/dialog_texts.h"

#include <array>

namespace corvelle::shell {
namespace {

struct LanguageButtons {
  std::string_view language;
  DialogButtons buttons;
};

// The page's five interface languages; French first, as the fallback.
constexpr std::array<LanguageButtons, 5> kButtons{{
    {"fr", {"OK", "Annuler"}},
    {"en", {"OK", "Cancel"}},
    {"it", {"OK", "Annulla"}},
    {"de", {"OK", "Abbrechen"}},
    {"es", {"Aceptar", "Cancelar"}},
}};

}  // namespace

DialogButtons dialog_buttons_for(std::string_view language) {
  for (const auto& entry : kButtons) {
    if (entry.language == language) return entry.buttons;
  }
  return kButtons.front().buttons;
}

std::string language_watch_script(std::string_view post_function) {
  // The root element may not exist yet at document start; its `lang` is
  // watched from the moment it does. Only changes are posted.
  return std::string(R"JS((() => {
  const post = )JS") +
         std::string(post_function) + R"JS(;
  let last = null;
  const report = () => {
    const language = document.documentElement ? document.documentElement.lang : "";
    if (language === last) return;
    last = language;
    post(language);
  };
  const watch = () => {
    report();
    new MutationObserver(report).observe(document.documentElement, { attributes: true, attributeFilter: ["lang"] });
  };
  if (document.documentElement) {
    watch();
  } else {
    const waiting = new MutationObserver(() => {
      if (!document.documentElement) return;
      waiting.disconnect();
      watch();
    });
    waiting.observe(document, { childList: true });
  }
})();)JS";
}

}  // namespace corvelle::shell
