// Input devices: keyboard, mouse and the first joystick, fed from SDL events.
#pragma once

union SDL_Event;

// Start-up and shut-down of all three devices (also "in_restart").
void IN_Init(void);
void IN_Shutdown(void);

// Per-frame step: grabs or releases the mouse.
void IN_Frame(void);

// Routes keyboard, mouse and joystick SDL events to the devices.
void IN_HandleEvent(const SDL_Event *ev);

// SDL key code to engine key number; 0 when the key is not mapped.
int IN_MapKey(int sdlKey);

// ------------------------------------------------------------- devices

// The game's GL window: the SDL window with an OpenGL context that is not
// the console window. Events of other windows never reach the game's input.
bool IN_IsGameWindow(unsigned windowId);

// Character typed by a press of the SDL key with the SDL modifier state; 0
// when the key gives none.
int IN_KeyChar(int sdlKey, int mod);

void IN_KeyboardInit(void);
void IN_KeyboardShutdown(bool quiet);
void IN_KeyEvent(const SDL_Event *ev);

void IN_MouseInit(void);
void IN_MouseShutdown(bool quiet);
void IN_MouseFrame(void);
void IN_MouseEvent(const SDL_Event *ev);
bool IN_MouseActive(void);

void IN_JoystickInit(void);
void IN_JoystickShutdown(bool quiet);
void IN_JoystickEvent(const SDL_Event *ev);
