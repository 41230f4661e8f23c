// Where a key press, a release or a typed character goes: the console line,
// the chat line, the user interface, the client game, or the bound command.
#include "client/cl_console.h"
#include "client/cl_keys.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/snd_api.h"
#include "interfaces/ui_api.h"
#include "platform/sys.h"

// Routes input events to whoever should get them. CL_KeyEvent first records the held state in the
// keys table, deals with the console key, camera mode and demos, then hands on to the release,
// escape or press path. There the catcher bits in cls.keyCatchers choose the receiver. Text
// arrives separately through CL_CharEvent, which is why Key_Press keeps keypad digits from the
// console and chat lines: they would be handled twice. Bound commands are not run here but queued
// as text in the command buffer.
int key_consoleToggled;
static int key_anyDown;  // keys held
static int key_overstrike;

int Key_AnyDown(void) { return key_anyDown; }
int Key_GetOverstrikeMode(void) { return key_overstrike; }
void Key_SetOverstrikeMode(int on) { key_overstrike = on; }
int Key_GetCatcher(void) { return cls.keyCatchers; }

// A set console bit stays set.
void Key_SetCatcher(int catchers) { cls.keyCatchers = catchers | (cls.keyCatchers & KEYCATCH_CONSOLE); }

bool Key_IsKeypadDigit(int key) {
  return (key >= K_KP_HOME && key <= K_KP_PGDN) || key == K_KP_INS || key == K_KP_DEL ||
         key == K_KP_EQUALS;
}

// The module's key entry; a keypad digit only when the module wants raw keys.
static void Key_ToModule(vm_t *vm, int keyEvent, int wantsRaw, int key, int down, bool keypadDigit) {
  if (keypadDigit && !VM_Call(vm, wantsRaw)) return;
  VM_Call(vm, keyEvent, key, down);
}

static void Key_RunBinding(int key, unsigned time) {
  const char *kb = keys[key].binding;
  if (!kb || !kb[0]) {
    if (key >= 200) Com_Print("%s is unbound, use controls menu to set.\n", Key_KeynumToString(key, 0));
    return;
  }
  // The key number and time go along with a '+' command: "+attack" on key 200 at time 5000 is
  // queued as "+attack 200 5000".
  if (kb[0] == '+') {
    Cbuf_AddText(va("%s %i %i\n", kb, key, (int)time));
  } else {
    Cbuf_AddText(kb);
    Cbuf_AddText("\n");
  }
}

// Chat comes first here, then the client game, then the UI, unlike in Key_Press. The console bit
// is looked at last, and only in a live game; in a demo or any other state Escape leads to the
// disconnect.
static void Key_Escape(void) {
  const int catchers = cls.keyCatchers;
  if (catchers & KEYCATCH_MESSAGE) {
    Key_MessageKey(K_ESCAPE);
  } else if (catchers & KEYCATCH_CGAME) {
    cls.keyCatchers &= ~KEYCATCH_CGAME;
    if (cgvm) VM_Call(cgvm, CG_EVENT_MODE, 0);
  } else if (catchers & KEYCATCH_UI) {
    if (uivm) VM_Call(uivm, UI_KEY_EVENT, K_ESCAPE, 1);
  } else if (cls.state == CLS_ACTIVE && !clc.demoplaying) {
    if (catchers & KEYCATCH_CONSOLE) {
      Con_ToggleConsole_f();
    } else {
      CL_UISetActiveMenu(2);
    }
  } else {
    CL_Disconnect_f();
    S_StopAllSounds();
    CL_UISetActiveMenu(1);
  }
}

static void Key_Press(int key, unsigned time, bool keypadDigit) {
  const int catchers = cls.keyCatchers;
  bool bypass = false;
  // With the cvar nonzero, a key that the catching module's check turns down falls through to the
  // later branches, as far as its binding. Mouse buttons 1 to 5 skip that check: they pass at the
  // value 1 and stay with the module at others, such as 2.
  if (cl_bypassMouseInput && cl_bypassMouseInput->integer) {
    if (key >= K_MOUSE1 && key <= K_MOUSE5) {
      bypass = cl_bypassMouseInput->integer == 1;
    } else {
      bypass = ((catchers & KEYCATCH_UI) && !CL_UICheckKeyExec(key)) ||
               ((catchers & KEYCATCH_CGAME) && !CL_CGameCheckKeyExec(key));
    }
  }
  if (catchers & KEYCATCH_CONSOLE) {
    if (!keypadDigit) Key_ConsoleKey(key);
  } else if ((catchers & KEYCATCH_UI) && !bypass) {
    if (uivm) Key_ToModule(uivm, UI_KEY_EVENT, UI_WANTS_RAW_KEYS, key, 1, keypadDigit);
  } else if ((catchers & KEYCATCH_CGAME) && !bypass) {
    if (cgvm) Key_ToModule(cgvm, CG_KEY_EVENT, CG_WANTS_RAW_KEYS, key, 1, keypadDigit);
  } else if (catchers & KEYCATCH_MESSAGE) {
    if (!keypadDigit) Key_MessageKey(key);
  } else if (cls.state == CLS_DISCONNECTED) {
    if (!keypadDigit) Key_ConsoleKey(key);
  } else {
    Key_RunBinding(key, time);
  }
}

// Whatever catchers are set, a '+' binding gets its '-' command.
static void Key_Release(int key, unsigned time, bool keypadDigit) {
  const char *kb = keys[key].binding;
  if (kb && kb[0] == '+') Cbuf_AddText(va("-%s %i %i\n", kb + 1, key, (int)time));
  if ((cls.keyCatchers & KEYCATCH_UI) && uivm) {
    Key_ToModule(uivm, UI_KEY_EVENT, UI_WANTS_RAW_KEYS, key, 0, keypadDigit);
  } else if ((cls.keyCatchers & KEYCATCH_CGAME) && cgvm) {
    Key_ToModule(cgvm, CG_KEY_EVENT, CG_WANTS_RAW_KEYS, key, 0, keypadDigit);
  }
}

void CL_KeyEvent(int key, int down, unsigned time) {
  if (key <= 0 || key >= MAX_KEYS) return;
  const bool keypadDigit = Key_IsKeypadDigit(key) && Sys_IsNumLockDown();

  keys[key].down = down;
  if (down) {
    // A held key may send more down events, but only the first one counts: down, down, up changes
    // key_anyDown by +1, 0 and -1.
    if (++keys[key].repeats == 1) key_anyDown++;
  } else {
    keys[key].repeats = 0;
    // Key_ClearStates zeroes the count before it sends its releases, so it would go negative
    // without this clamp.
    if (--key_anyDown < 0) key_anyDown = 0;
  }

  if (key == '`' || key == '~') {
    if (down) {
      Con_ToggleConsole_f();
      key_consoleToggled = 1;
    }
    return;
  }
  key_consoleToggled = 0;

  if (cl.cameraMode) {
    if (!(cls.keyCatchers & (KEYCATCH_CONSOLE | KEYCATCH_UI))) {
      // Only presses stop here; releases go on, so a '+' command held since before the camera
      // started still gets its '-' line.
      if (down) {
        if (key == K_ENTER || key == K_ESCAPE || key == K_SPACE) CL_AddReliableCommand("cameraInterrupt");
        return;
      }
    } else if ((cls.keyCatchers & KEYCATCH_CONSOLE) && key == K_ESCAPE && down) {
      return;
    }
  }

  // With no catcher set, the press turned into Escape reaches the disconnect branch of Key_Escape,
  // so it ends the demo or cinematic. The later release keeps its own key number.
  if (down && (key < 128 || key == K_MOUSE1) && (clc.demoplaying || cls.state == CLS_CINEMATIC) &&
      !cls.keyCatchers) {
    Cvar_Set2("nextdemo", "", 1);
    key = K_ESCAPE;
  }

  if (!down) {
    Key_Release(key, time, keypadDigit);
  } else if (key == K_ESCAPE) {
    Key_Escape();
  } else {
    Key_Press(key, time, keypadDigit);
  }
}

void CL_CharEvent(int ch) {
  if (ch == '`' || ch == '~' || ch == 172) return;
  const int catchers = cls.keyCatchers;
  if (catchers & KEYCATCH_CONSOLE) {
    Field_CharEvent(&key_consoleField, ch);
  } else if (catchers & KEYCATCH_UI) {
    // Characters share the module's key entry; the flag is what tells them from key numbers. They
    // have no release event.
    if (uivm) VM_Call(uivm, UI_KEY_EVENT, ch | K_CHAR_FLAG, 1);
  } else if (catchers & KEYCATCH_CGAME) {
    if (cgvm) VM_Call(cgvm, CG_KEY_EVENT, ch | K_CHAR_FLAG, 1);
  } else if (catchers & KEYCATCH_MESSAGE) {
    Field_CharEvent(&con_chatField, ch);
  } else if (cls.state == CLS_DISCONNECTED) {
    Field_CharEvent(&key_consoleField, ch);
  }
}

void Key_ClearStates(void) {
  key_anyDown = 0;
  for (int i = 0; i < MAX_KEYS; i++) {
    // A made-up release at time 0 lets a held "+attack" queue its "-attack" line. CL_KeyEvent
    // turns down key 0, so the fields are also cleared directly below.
    if (keys[i].down) CL_KeyEvent(i, 0, 0);
    keys[i].down = 0;
    keys[i].repeats = 0;
  }
}
