// Building one user command from the buttons, the mouse and the joystick.
#include "client/client.h"
#include "client/cl_input.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"

#include <cmath>
#include <cstdlib>

// Turns the input gathered since the last command into one usercmd_t. View angles build up in
// cl.viewangles from one command to the next, while moves and button bits start from zero each
// time. CL_BuildUserCmd fixes the order: keys turn the view, the button bits are set, the keyboard
// writes the three moves, and mouse and joystick then add to those moves or to the angles. The
// pitch limit and the recoil come last, just before the angles are packed into the command.
enum { PERS_MOUSE_SCALE = 12 };  // persistant[] slot that fixes the mouse scale

// The index is the value sent in usercmd_t.doubleTap. Slot 0 means no double tap, so loops over
// this table start at 1 and never use the -1.
static const int cl_doubleTapButtons[NUM_DOUBLE_TAPS] = {
    -1, BUTTON_MOVELEFT, BUTTON_MOVERIGHT, BUTTON_FORWARD, BUTTON_BACK,
    BUTTON_LEANLEFT, BUTTON_LEANRIGHT, BUTTON_MOVEUP};

static int8_t CL_ClampMove(float v) { return Math_ClampToChar((int)v); }

// The speed key inverts cl_run: with cl_run 1 holding it walks, with cl_run 0 holding it runs.
static bool CL_Walking(void) { return cl_run->integer == cl_buttons[BUTTON_SPEED].active; }

static float CL_AngleSpeed(void) {
  float speed = cls.realFrametime * 0.001f;
  if (cl_buttons[BUTTON_SPEED].active) speed *= cl_anglespeedkey->value;
  return speed;
}

// Yaw grows to the left and pitch grows downwards. With the strafe key held, left and right are
// left to CL_KeyboardMove, which turns them into side movement.
static void CL_AdjustAngles(void) {
  const float speed = CL_AngleSpeed();
  if (!cl_buttons[BUTTON_STRAFE].active) {
    cl.viewangles[YAW] -= speed * cl_yawspeed->value * CL_KeyDownFraction(BUTTON_RIGHT);
    cl.viewangles[YAW] += speed * cl_yawspeed->value * CL_KeyDownFraction(BUTTON_LEFT);
  }
  cl.viewangles[PITCH] -= speed * cl_pitchspeed->value * CL_KeyDownFraction(BUTTON_LOOKUP);
  cl.viewangles[PITCH] += speed * cl_pitchspeed->value * CL_KeyDownFraction(BUTTON_LOOKDOWN);
}

static void CL_SetCmdButtons(usercmd_t *cmd) {
  for (int i = 0; i < 7; i++) {
    kbutton_t *b = &cl_buttons[BUTTON_ATTACK + i];
    // wasPressed catches a key that went down and up again between two commands; clearing it below
    // makes such a tap count once.
    if (b->active || b->wasPressed) cmd->buttons |= 1 << i;
    b->wasPressed = 0;
  }
  for (int i = 0; i < 8; i++) {
    kbutton_t *b = &cl_buttons[BUTTON_ATTACK2 + i];
    if (b->active || b->wasPressed) cmd->buttons2 |= 1 << i;
    b->wasPressed = 0;
  }
  const int bypass = cl_bypassMouseInput->integer;
  if (cls.keyCatchers && !bypass) cmd->buttons |= 0x02;  // talking
  if (Key_AnyDown() && (!cls.keyCatchers || bypass)) cmd->buttons |= 0x80;
  for (int i = 1; i < NUM_DOUBLE_TAPS; i++) cl_buttons[cl_doubleTapButtons[i]].wasPressed = 0;
}

// Reports a press, release and second press that fall within the window. With a 16 ms frame and a
// delay of 350 the window is 366: down at 1000, up at 1080 and down at 1200 gives a double tap,
// and further ones are ignored up to 1716. A time of 0 means "not seen yet", and a key held past
// the window is forgotten on release.
static void CL_DoubleTap(usercmd_t *cmd) {
  clDoubleTap_t *dt = &cl.doubleTapState;
  const int now = com_frameTime;
  const int window = cls.realFrametime + cl_doubletapdelay->integer;
  if (now - dt->lastdoubleTap <= window + 150) return;

  for (int i = 1; i < NUM_DOUBLE_TAPS; i++) {
    const kbutton_t *b = &cl_buttons[cl_doubleTapButtons[i]];
    if (b->active || b->wasPressed) {
      if (dt->pressedTime[i]) {
        if (now - dt->pressedTime[i] < window && now - dt->releasedTime[i] < window) {
          dt->pressedTime[i] = dt->releasedTime[i] = 0;
          cmd->doubleTap = (uint8_t)i;
          dt->lastdoubleTap = now;
        }
      } else {
        dt->pressedTime[i] = now;
      }
    } else if (!dt->releasedTime[i] && now - dt->pressedTime[i] < window) {
      dt->releasedTime[i] = now;
    } else if ((dt->pressedTime[i] || dt->releasedTime[i]) && now - dt->pressedTime[i] >= window) {
      dt->pressedTime[i] = dt->releasedTime[i] = 0;
    }
  }
}

static void CL_KeyboardMove(usercmd_t *cmd) {
  int movespeed;
  if (CL_Walking()) {
    cmd->buttons |= 0x10;
    movespeed = 64;
  } else {
    // CL_SetCmdButtons may have set this bit from the fifth button, so it is cleared to leave it
    // meaning walking alone.
    cmd->buttons &= ~0x10;
    movespeed = 127;
  }

  // Integer accumulation as in C: each step truncates the running sum.
  int side = 0, up = 0, forward = 0;
  if (cl_buttons[BUTTON_STRAFE].active) {
    side = (int)(side + movespeed * CL_KeyDownFraction(BUTTON_RIGHT));
    side = (int)(side - movespeed * CL_KeyDownFraction(BUTTON_LEFT));
  }
  side = (int)(side + movespeed * CL_KeyDownFraction(BUTTON_MOVERIGHT));
  side = (int)(side - movespeed * CL_KeyDownFraction(BUTTON_MOVELEFT));

  if (cmd->buttons & 0x40) {  // +activate turns strafing into leaning
    if (side > 0) cmd->buttons2 |= 0x20;
    if (side < 0) cmd->buttons2 |= 0x10;
    side = 0;
  }

  up = (int)(up + movespeed * CL_KeyDownFraction(BUTTON_MOVEUP));
  up = (int)(up - movespeed * CL_KeyDownFraction(BUTTON_MOVEDOWN));
  forward = (int)(forward + movespeed * CL_KeyDownFraction(BUTTON_FORWARD));
  forward = (int)(forward - movespeed * CL_KeyDownFraction(BUTTON_BACK));

  cmd->forwardMove = Math_ClampToChar(forward);
  cmd->rightMove = Math_ClampToChar(side);
  cmd->upMove = Math_ClampToChar(up);
  cmd->doubleTap = 0;
  CL_DoubleTap(cmd);
}

static void CL_ApplyMouseMove(usercmd_t *cmd) {
  float mx, my;
  if (m_filter->integer) {
    mx = (cl.mouseDx[0] + cl.mouseDx[1]) * 0.5f;
    my = (cl.mouseDy[0] + cl.mouseDy[1]) * 0.5f;
  } else {
    mx = (float)cl.mouseDx[cl.mouseIndex];
    my = (float)cl.mouseDy[cl.mouseIndex];
  }
  // Flipping the index keeps this command's motion in the other slot, where the filter averages it
  // with the next: 10 and then 20 gives 15.
  cl.mouseIndex ^= 1;
  cl.mouseDx[cl.mouseIndex] = 0;
  cl.mouseDy[cl.mouseIndex] = 0;

  // Counts per millisecond: a move of 30 by 40 in 10 ms is a rate of 5, so acceleration 0.5 and
  // sensitivity 5 give 7.5 before the client game's factor.
  const float rate = std::sqrt(mx * mx + my * my) / CL_FrameMsec();
  const float accel = (rate * cl_mouseAccel->value + cl_sensitivity->value) * cl.cgameSensitivity;
  if (cl_showmouserate->integer && rate) Com_Print("%f : %f\n", rate, accel);

  if (cl.snap.ps.persistant[PERS_MOUSE_SCALE]) {
    mx *= 2.5f;
    my *= 2.0f;
  } else {
    mx *= accel;
    my *= accel;
  }
  if (!mx && !my) return;

  const bool strafe = cl_buttons[BUTTON_STRAFE].active != 0;
  if (strafe) {
    cmd->rightMove = CL_ClampMove(cmd->rightMove + m_side->value * mx);
  } else {
    cl.viewangles[YAW] -= m_yaw->value * mx;
  }
  if ((in_mlooking || cl_freelook->integer) && !strafe) {
    cl.viewangles[PITCH] += m_pitch->value * my;
  } else {
    cmd->forwardMove = CL_ClampMove(cmd->forwardMove - m_forward->value * my);
  }
}

static void CL_JoystickMove(usercmd_t *cmd) {
  const float speed = CL_AngleSpeed();
  if (cl_buttons[BUTTON_STRAFE].active) {
    cmd->rightMove = Math_ClampToChar(cmd->rightMove + cl.joystickAxis[0]);
  } else {
    cl.viewangles[YAW] += speed * cl_yawspeed->value * cl.joystickAxis[0];
  }
  if (in_mlooking) {
    cl.viewangles[PITCH] += speed * cl_pitchspeed->value * cl.joystickAxis[1];
  } else {
    cmd->forwardMove = Math_ClampToChar(cmd->forwardMove + cl.joystickAxis[1]);
  }
  cmd->upMove = Math_ClampToChar(cmd->upMove + cl.joystickAxis[2]);
}

usercmd_t CL_BuildUserCmd(void) {
  vector3_t oldAngles;
  Vec3_Copy(cl.viewangles, oldAngles);

  CL_AdjustAngles();

  usercmd_t cmd = {};
  CL_SetCmdButtons(&cmd);
  CL_KeyboardMove(&cmd);
  CL_ApplyMouseMove(&cmd);
  if (CL_Walking()) cmd.buttons |= 0x10;
  CL_JoystickMove(&cmd);

  if (cl.viewangles[PITCH] - oldAngles[PITCH] > 90) {
    cl.viewangles[PITCH] = oldAngles[PITCH] + 90;
  } else if (oldAngles[PITCH] - cl.viewangles[PITCH] > 90) {
    cl.viewangles[PITCH] = oldAngles[PITCH] - 90;
  }

  // Recoil from the client game, used once.
  const float recoil = cg_recoilPitch->value;
  // Recoil that would bring the pitch to 40 degrees or beyond is dropped whole, not shortened: 35
  // plus 6 stays 35.
  if (std::fabs(cl.viewangles[PITCH] + recoil) < 40) cl.viewangles[PITCH] += recoil;
  cg_recoilPitch->value = 0;

  cmd.cgameValue = (uint8_t)cl.cgameUserCmdValue;
  cmd.cgameValue2 = (uint8_t)cl.cgameUserCmdValue2;
  cmd.cgameValue3 = (uint8_t)cl.cgameUserCmdValue3;
  cmd.serverTime = cl.serverTime;
  // A full turn maps to 65536 steps and the mask wraps negatives: 90 becomes 16384 and -90 becomes
  // 49152.
  for (int i = 0; i < 3; i++) cmd.angles[i] = ((int)(cl.viewangles[i] * 65536 / 360)) & 65535;

  if (cl_debugMove->integer == 1) {
    SCR_DebugGraph((float)std::abs((int)(cl.viewangles[YAW] - oldAngles[YAW])), 0);
  } else if (cl_debugMove->integer == 2) {
    SCR_DebugGraph((float)std::abs((int)(cl.viewangles[PITCH] - oldAngles[PITCH])), 0);
  }
  return cmd;
}
