// Handlers of the renderer's console commands.
#pragma once

// Declares the argument-free handlers that R_Register binds to console command names through its
// r_commandDefs table.
void R_ImageList_f(void);
void R_ShaderList_f(void);
void R_SkinList_f(void);
void R_ModelList_f(void);
void R_ModeList_f(void);
void R_ScreenShot_f(void);
void R_ScreenShotJPEG_f(void);
void R_GfxInfo_f(void);
void R_TagInfo_f(void);
void R_CropImages_f(void);
void R_ReloadPrograms_f(void);
