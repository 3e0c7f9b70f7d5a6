# A tap's Formula/zarvenhold.rb: the game built from its source archive with
# CMake, hardened and linked dynamically, the program in bin/.
class Zarvenhold < Formula
  desc "Word game for the text console: find the magic word that breaks the spell"
  homepage "@HOMEPAGE@"
  url "@DOWNLOAD_URL@zarvenhold-@VERSION@.tar.gz"
  sha256 "@SOURCE_SHA256@"
  license "MIT"

  depends_on "cmake" => :build

  def install
    system "cmake", "-S", ".", "-B", "build", "-DZARVENHOLD_PACKAGE=ON",
           "-DCMAKE_INSTALL_BINDIR=bin", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    require "expect"
    require "pty"
    # A word played in a terminal: the menu, a magic word, the menu again, quit.
    PTY.spawn((bin/"zarvenhold").to_s) do |screen, keys, pid|
      assert screen.expect(/between 1-4: /, 10), "no menu"
      keys.write "2"
      assert screen.expect(/break the spell: /, 10), "no word asked for"
      keys.write "Aba\r"
      assert screen.expect(/Aba is a magic word!/, 10), "Aba not found magic"
      keys.write "x"
      assert screen.expect(/between 1-4: /, 10), "no menu after the word"
      keys.write "4"
      _, status = Process.wait2(pid)
      assert_predicate status, :success?
    end
  end
end
