// Button states shared by the button commands and the user-command builder.
#pragma once

enum { PITCH = 0, YAW = 1, ROLL = 2 };  // view angle indexes

struct kbutton_t {
  int down[2];    // keys holding it (0 none, -1 typed at the console)
  int downtime;   // event time of the press
  int msec;       // held time not yet counted into a command
  int active;     // held now
  int wasPressed; // pressed since the last command was built
};
static_assert(sizeof(kbutton_t) == 24, "kbutton_t layout");

// Button slots in table order.
enum {
  BUTTON_LEFT = 0,
  BUTTON_RIGHT,
  BUTTON_FORWARD,
  BUTTON_BACK,
  BUTTON_LOOKUP,
  BUTTON_LOOKDOWN,
  BUTTON_MOVELEFT,
  BUTTON_MOVERIGHT,
  BUTTON_STRAFE,
  BUTTON_SPEED,
  BUTTON_MOVEUP,
  BUTTON_MOVEDOWN,
  BUTTON_ATTACK,     // 12: buttons 0x01 .. 18: buttons 0x40
  BUTTON_BUTTON1,
  BUTTON_USEITEM,
  BUTTON_SALUTE,
  BUTTON_BUTTON4,
  BUTTON_SPRINT,
  BUTTON_ACTIVATE,
  BUTTON_UNUSED19,
  BUTTON_ATTACK2,    // 20: buttons2 0x01 .. 27: buttons2 0x80
  BUTTON_ZOOM,
  BUTTON_UNUSED22,
  BUTTON_RELOAD,
  BUTTON_LEANLEFT,
  BUTTON_LEANRIGHT,
  BUTTON_UNUSED26,
  BUTTON_PRONE,
};

extern kbutton_t cl_buttons[];
extern int in_mlooking;   // +mlook held
extern int cl_frameMsec;  // ms of the current command frame, at most 200
