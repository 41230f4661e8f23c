# The OpenGL loader, generated at build time by glad 2 (offline) for
# compatibility 2.1 and the extensions the renderer probes. Entry points are
# resolved through SDL_GL_GetProcAddress by the GL window.
set(VUMA_GL_EXTENSIONS
  GL_ARB_multitexture GL_ARB_texture_compression GL_EXT_texture_compression_s3tc GL_S3_s3tc
  GL_EXT_texture_env_add GL_EXT_compiled_vertex_array GL_NV_fog_distance
  GL_EXT_texture_filter_anisotropic GL_ARB_framebuffer_object GL_ARB_draw_elements_base_vertex
  GL_ARB_shader_objects GL_ARB_vertex_buffer_object GL_ARB_vertex_program GL_ARB_vertex_shader)
list(JOIN VUMA_GL_EXTENSIONS "," glad_ext)
set(glad_dir ${PROJECT_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${glad_dir}/src/gl.c ${glad_dir}/include/glad/gl.h
  COMMAND /usr/bin/python3 -m glad --quiet --reproducible --api gl:compatibility=2.1
          --extensions ${glad_ext} --out-path ${glad_dir} c
  COMMENT "Generating the OpenGL loader with glad"
  VERBATIM)
add_library(vuma_glad STATIC ${glad_dir}/src/gl.c)
set_target_properties(vuma_glad PROPERTIES OUTPUT_NAME glad)
target_include_directories(vuma_glad SYSTEM PUBLIC ${glad_dir}/include)
