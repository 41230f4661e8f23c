// Button commands (+forward, -forward ...), their held time, and the mouse and
// joystick motion that the next user command takes.
#include "client/client.h"
#include "client/cl_input.h"

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"

#include <cstring>

// Turns key commands into button states and collects mouse and joystick motion for the next user
// command. A press or release command carries the key and its event time; the handlers note which
// keys hold the button and add up the milliseconds held. CL_KeyDownFraction then takes that time,
// clears it and returns it as a share of the frame. CL_InitInput connects the command names to
// their slots.
kbutton_t cl_buttons[NUM_BUTTONS];
int in_mlooking;
int cl_frameMsec;

// Never returns 0, because CL_KeyDownFraction divides by it.
int CL_FrameMsec(void) { return cl_frameMsec > 0 ? cl_frameMsec : 1; }

void CL_ClearButtons(void) {
  std::memset(cl_buttons, 0, sizeof(cl_buttons));
  in_mlooking = 0;
}

void IN_ButtonPress(int button) {
  kbutton_t *b = &cl_buttons[button];
  const char *c = Cmd_Arg(1);
  const int k = c[0] ? Cvar_TextToInt(c) : -1;  // -1: typed at the console

  if (k == b->down[0] || k == b->down[1]) return;  // auto-repeat
  if (!b->down[0]) {
    b->down[0] = k;
  } else if (!b->down[1]) {
    b->down[1] = k;
  } else {
    // The third key is not stored, so its release later matches neither slot and changes nothing.
    Com_Print("Three keys down for a button!\n");
    return;
  }
  // A second key on a held button must not restart the time already running.
  if (b->active) return;
  b->downtime = Cvar_TextToInt(Cmd_Arg(2));
  b->active = 1;
  b->wasPressed = 1;
}

void IN_ButtonRelease(int button) {
  kbutton_t *b = &cl_buttons[button];
  const char *c = Cmd_Arg(1);
  if (!c[0]) {  // typed at the console: whatever keys hold it
    b->down[0] = b->down[1] = 0;
    b->active = 0;
    return;
  }
  const int k = Cvar_TextToInt(c);
  if (b->down[0] == k) {
    b->down[0] = 0;
  } else if (b->down[1] == k) {
    b->down[1] = 0;
  } else {
    return;  // not held by this key
  }
  if (b->down[0] || b->down[1]) return;  // another key still holds it

  b->active = 0;
  const int uptime = Cvar_TextToInt(Cmd_Arg(2));
  // Pressed at 1000 and released at 1030 adds 30, so several taps within a frame sum up. Without a
  // time stamp half a frame is assumed.
  b->msec += uptime ? uptime - b->downtime : cl_frameMsec / 2;
}

float CL_KeyDownFraction(int button) {
  kbutton_t *b = &cl_buttons[button];
  int msec = b->msec;
  b->msec = 0;
  if (b->active) {
    if (!b->downtime) {
      // A press without a time stamp counts as held throughout: the large clock value is cut to 1
      // below.
      msec = com_frameTime;
    } else {
      msec += com_frameTime - b->downtime;
    }
    // The next call counts from here. In a frame of 20 ms, a press 5 ms before its end gives 0.25,
    // and 1 in the next frame if still held.
    b->downtime = com_frameTime;
  }
  const float val = (float)msec / CL_FrameMsec();
  // A release stamped earlier than the last count makes the time negative.
  if (val < 0) return 0;
  if (val > 1) return 1;
  return val;
}

void CL_MouseEvent(int dx, int dy, int time) {
  (void)time;
  const bool bypass = cl_bypassMouseInput && cl_bypassMouseInput->integer == 1;
  if ((cls.keyCatchers & KEYCATCH_UI) && !bypass) {
    CL_UIMouseEvent(dx, dy);
  } else if ((cls.keyCatchers & KEYCATCH_CGAME) && !bypass) {
    CL_CGameMouseEvent(dx, dy);
  } else {
    // Adds, since several events may arrive before a command takes the motion.
    cl.mouseDx[cl.mouseIndex] += dx;
    cl.mouseDy[cl.mouseIndex] += dy;
  }
}

void CL_JoystickEvent(int axis, int value, int time) {
  (void)time;
  if (axis < 0 || axis > 5) Com_RaiseError(ERRK_DROP, "CL_JoystickEvent: bad axis %i", axis);
  // Replaces the old value: an axis reports its position, not a movement.
  cl.joystickAxis[axis] = value;
}

// One pair of handlers per button slot.
template <int B>
static void IN_Down(void) {
  IN_ButtonPress(B);
}
template <int B>
static void IN_Up(void) {
  IN_ButtonRelease(B);
}

// A plain flag without key tracking, so with two keys bound the first release ends it.
static void IN_MLookDown(void) { in_mlooking = 1; }
static void IN_MLookUp(void) { in_mlooking = 0; }

static void IN_Help(void) {
  if (cls.state == CLS_ACTIVE && !clc.demoplaying) CL_UISetActiveMenu(7);
}

struct buttonCommand_t {
  const char *down, *up;
  xcommand_t downFn, upFn;
};

// Command handlers take no arguments, so the slot is fixed as a template argument and the table
// may be in any order.
#define BUTTON(name, index) {"+" name, "-" name, IN_Down<index>, IN_Up<index>}
static const buttonCommand_t cl_buttonCommands[] = {
    BUTTON("moveup", BUTTON_MOVEUP),     BUTTON("movedown", BUTTON_MOVEDOWN),
    BUTTON("left", BUTTON_LEFT),         BUTTON("right", BUTTON_RIGHT),
    BUTTON("forward", BUTTON_FORWARD),   BUTTON("back", BUTTON_BACK),
    BUTTON("lookup", BUTTON_LOOKUP),     BUTTON("lookdown", BUTTON_LOOKDOWN),
    BUTTON("strafe", BUTTON_STRAFE),     BUTTON("moveleft", BUTTON_MOVELEFT),
    BUTTON("moveright", BUTTON_MOVERIGHT), BUTTON("speed", BUTTON_SPEED),
    BUTTON("attack", BUTTON_ATTACK),     BUTTON("button1", BUTTON_BUTTON1),
    BUTTON("useitem", BUTTON_USEITEM),   BUTTON("salute", BUTTON_SALUTE),
    BUTTON("button4", BUTTON_BUTTON4),   BUTTON("activate", BUTTON_ACTIVATE),
    BUTTON("prone", BUTTON_PRONE),       BUTTON("sprint", BUTTON_SPRINT),
    BUTTON("attack2", BUTTON_ATTACK2),   BUTTON("zoom", BUTTON_ZOOM),
    BUTTON("reload", BUTTON_RELOAD),     BUTTON("leanleft", BUTTON_LEANLEFT),
    BUTTON("leanright", BUTTON_LEANRIGHT),
    {"+mlook", "-mlook", IN_MLookDown, IN_MLookUp},
};
#undef BUTTON

void CL_InitInput(void) {
  for (const buttonCommand_t &c : cl_buttonCommands) {
    Cmd_AddCommand(c.down, c.downFn);
    Cmd_AddCommand(c.up, c.upFn);
  }
  Cmd_AddCommand("help", IN_Help);
  cl_nodelta = Cvar_Get("cl_nodelta", "0", 0);
  cl_debugMove = Cvar_Get("cl_debugMove", "0", 0);
}

