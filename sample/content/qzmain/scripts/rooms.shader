// Shaders of the sample map "rooms": lightmapped textures, water, mist,
// a sky and a mirror. Textures are written by imagesynth.

textures/base/wall
{
	{
		map $lightmap
		rgbGen identity
	}
	{
		map textures/base/wall.tga
		blendFunc GL_DST_COLOR GL_ZERO
		rgbGen identity
	}
}

textures/base/curve
{
	{
		map $lightmap
		rgbGen identity
	}
	{
		map textures/base/curve.tga
		blendFunc GL_DST_COLOR GL_ZERO
		rgbGen identity
	}
}

textures/base/door
{
	{
		map $lightmap
		rgbGen identity
	}
	{
		map textures/base/door.tga
		blendFunc GL_DST_COLOR GL_ZERO
		rgbGen identity
	}
}

textures/liquids/water
{
	surfaceparm trans
	surfaceparm water
	surfaceparm nolightmap
	cull disable
	deformVertexes wave 64 sin 0 2 0 0.5
	{
		map textures/liquids/water.tga
		blendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA
		tcMod scroll 0.05 0.02
	}
}

textures/fog/mist
{
	surfaceparm fog
	surfaceparm nolightmap
	surfaceparm trans
	fogparms ( 0.55 0.6 0.7 ) 128
}

textures/sky/clouds
{
	surfaceparm sky
	surfaceparm noimpact
	surfaceparm nolightmap
	skyparms - 512 -
	{
		map textures/sky/clouds.tga
		tcMod scroll 0.02 0.01
	}
}

// The mirror reflects the room once a portal camera stands on it; until
// then it shows its dark glass.
textures/base/mirror
{
	portal
	surfaceparm nolightmap
	{
		map textures/base/mirror.tga
		blendFunc GL_ONE GL_ONE_MINUS_SRC_ALPHA
		depthWrite
	}
}
