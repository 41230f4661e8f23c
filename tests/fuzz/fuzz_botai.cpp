// libFuzzer target: hostile bot AI files through their loaders: weight
// files (then evaluated), item and weapon configurations, characters, the
// synonym, random string, match template and reply chat files and chat
// files; a matched message is built into a reply. The first byte picks the
// kind.
#include "botlib/ai_char.h"
#include "botlib/ai_chat.h"
#include "botlib/ai_goal.h"
#include "botlib/ai_weapon.h"
#include "botlib/ai_weight.h"
#include "botlib/bl_interface.h"
#include "botlib/bl_script.h"
#include "fuzz_seeds.h"
#include "support/com_engine.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

void WriteSeeds(const std::string &dir) {
  // The first byte of each seed is its kind. Some literals are split, or spell a letter as an
  // escape, because a hex escape would otherwise swallow the digits that follow it.
  const char *seeds[] = {
      "\x00weight \"a\" { switch (5) { case 10: return balance(4, 2, 6); default: { switch (2) "
      "{ case 1: return -3; } } } }\nweight \"b\" return 2;",
      "\x01iteminfo \"item_a\" { name \"A\" model \"m\" modelindex 3 index 4 respawntime 20 mins "
      "{-8,-8,-8} maxs {8,8,8} }",
      "\x02projectileinfo { name \"p\" gravity 1 }\nweaponinfo { number 2 name \"W\" projectile "
      "\"p\" recoil {1,2,3} }",
      "\x03skill 1 { 1 \"name\" 2 0.5 3 7 }\nskill 4 { 2 1.5 }",
      "\x04" "1 { 2 { [(\"hello\", 1), (\"hi\", 2)] } [(\"a\", 1), (\"b\", 0)] }",
      "\x05r = { \"x\", 1, \" \", r2; }\nr2 = { \"y\"; }",
      "\x06" "1 { 0, \" is \" | \"\", 1 = (3, 4); \"hi\" = (1, 2); }",
      "\x07[\"a\", &name, !\"b\", (\"say \", 0), <\"x\", \"y\">, female] = 5.5 { \"r \", 0; }",
      "\x08\x63hat \"c\" { type \"t\" { \"one\", 1; \"two\", rnd; } }",
  };
  int n = 0;
  for (const char *s : seeds) {
    // The length is counted from the second byte, as the first seed starts with a zero byte that
    // would end strlen at once.
    std::ofstream(dir + "/seed" + std::to_string(n++), std::ios::binary)
        .write(s, (std::streamsize)(1 + strlen(s + 1)));
  }
}

// Expects the text to be in fz.c already and not to be empty, since its size is used as a divisor.
void EvaluateWeights(const std::string &text) {
  WeightConfig *wc = ReadWeightConfig("fz.c");
  if (wc) {
    int inventory[BOT_MAX_INVENTORY];
    // Spreads the bytes over -300 to 1485, so switches see negative values as well as large ones.
    for (int i = 0; i < BOT_MAX_INVENTORY; i++) inventory[i] = (unsigned char)text[i % text.size()] * 7 - 300;
    for (int i = 0; i < wc->numweights; i++) {
      FuzzyWeight(inventory, wc, i);
      FuzzyWeightUndecided(inventory, wc, i);
    }
    MutateWeightConfig(wc);
    // The one configuration serves as both parents and as the result.
    InterbreedWeightConfigs(wc, wc, wc);
  }
  BotShutdownWeights();
}

// Works on whichever chat table the caller has just loaded into its global; the input text then
// plays the part of the message.
void ReplyWithTables(const std::string &text) {
  const int h = BotAllocChatState();
  BotSetChatName(h, "bot");
  BotMatch match;
  // Cleared first because the match is used for the expansion below even if BotFindMatch finds
  // nothing.
  memset(&match, 0, sizeof(match));
  BotFindMatch(text.c_str(), &match, 0xffffffffu);
  BotReplyChat(h, text.c_str(), 0xffffffffu, 0xffffffffu, nullptr);
  char buf[MAX_MESSAGE_SIZE];
  // The cut leaves room for the terminator in a message of MAX_MESSAGE_SIZE.
  BotExpandChatMessage(buf, text.substr(0, MAX_MESSAGE_SIZE - 1).c_str(), 0xffffffffu, &match,
                       0xffffffffu, 1);
  BotFreeChatState(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  // Writing the seeds uses only standard file streams, so it can come before the engine starts.
  Fuzz_SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  comtest::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Two bytes are the least that give a kind and a text that is not empty.
  if (size < 2 || size > 65536) return 0;
  comtest::NextInput();
  // The remainder lets every byte value choose a loader; 13, for example, gives kind 4.
  const int kind = data[0] % 9;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  comtest::Install().WriteBase("botfiles/fz.c", text);
  comtest::CapturePrints([&] {
    Script_SetBaseFolder("botfiles");
    switch (kind) {
      case 0: EvaluateWeights(text); break;
      case 1: {
        ItemConfig *ic = LoadItemConfig("fz.c");
        // The shutdown takes no argument, so the configuration is handed over through the global.
        itemconfig = ic;
        BotShutdownGoalAI();
        break;
      }
      case 2:
        BotLibVarSet("weaponconfig", "fz.c");
        Script_SetBaseFolder("");
        BotSetupWeaponAI();
        BotShutdownWeaponAI();
        break;
      case 3:
        Script_SetBaseFolder("");
        // The character seed defines skills 1 and 4, so 2 asks for one lying between them.
        for (int skill : {1, 2, 4}) {
          const int h = BotLoadCharacter("fz.c", skill);
          // A zero handle means no character was loaded. The indexes read are 3, 6 and 12.
          if (h) Characteristic_Float(h, skill * 3);
        }
        BotShutdownCharacters();
        break;
      case 4: bc_synonyms = BotLoadSynonyms("fz.c"); break;
      case 5: bc_randomstrings = BotLoadRandomStrings("fz.c"); break;
      case 6: bc_matchtemplates = BotLoadMatchTemplates("fz.c"); break;
      case 7: bc_replychats = BotLoadReplyChat("fz.c"); break;
      case 8: BotFreeChat(BotLoadInitialChat("fz.c", "c")); break;
    }
    // Kinds 4 to 7 fill the global chat tables, which must be used before BotShutdownChatAI runs.
    if (kind >= 4 && kind <= 7) ReplyWithTables(text);
    BotShutdownChatAI();
    // Resets the folder so that the setting does not carry over to the next input.
    Script_SetBaseFolder("");
  });
  return 0;
}
