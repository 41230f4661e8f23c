// Shaders the engine and the client game draw 2D pictures with.

// Flat colour: the colour set before the picture, with its alpha.
white
{
	{
		map *white
		blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA
		rgbGen vertex
	}
}

// The console's character sheet: white glyphs whose alpha cuts them out,
// tinted by the colour set before each character.
gfx/2d/consolechars
{
	nomipmaps
	{
		map gfx/2d/consolechars.tga
		blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA
		rgbGen vertex
	}
}

// The console's background: a dark, mostly opaque blue-grey.
console-16bit
{
	nopicmip
	{
		map *white
		blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA
		rgbGen const ( 0.06 0.07 0.1 )
		alphaGen const 0.9
	}
}

// The panel drawn over the background's middle when the console is open
// wide: a darker, half-transparent band.
console2-16bit
{
	nopicmip
	{
		map *white
		blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA
		rgbGen const ( 0.02 0.03 0.05 )
		alphaGen const 0.5
	}
}
