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
